// KestrovaII: the memo, the multi-line plain-text editor of the text window. It keeps its
// text in a TMemoText and lays out only the lines in view, so that a file of a million lines
// opens at about the cost of decoding it and scrolls like a short one. Positions count the
// characters of the text with one character for every line break.
#pragma once

#include "MemoText.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class TMemo : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TMemo(QWidget *parent = nullptr);
    ~TMemo() override;

    // Takes a file's bytes as TMemoText::load does (true: read as UTF-8). The text is then not
    // modified, nothing can be undone and the cursor stands at the start.
    bool load(QByteArrayView bytes);
    void setPlainText(QStringView text);
    const TMemoText &text() const { return m_text; }

    bool isModified() const { return m_done != m_clean; }
    void setModified(bool modified);
    bool isUndoAvailable() const { return m_done > 0; }
    bool isRedoAvailable() const { return m_done < qsizetype(m_edits.size()); }
    bool canPaste() const;

    qsizetype position() const { return m_position; }
    qsizetype anchor() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_position; }
    // Where the selection begins and ends.
    std::pair<qsizetype, qsizetype> selection() const
    {
        return { std::min(m_anchor, m_position), std::max(m_anchor, m_position) };
    }
    // The selected text, its line breaks as '\n'.
    QString selectedText() const;
    qsizetype cursorLine() const { return m_text.lineOf(m_position); }
    // Selects from anchor to position (both kept within the text) and scrolls to the position.
    void setSelection(qsizetype anchor, qsizetype position);
    void moveCursor(
        QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode = QTextCursor::MoveAnchor);

    qreal tabStopDistance() const { return m_tabStop; }
    void setTabStopDistance(qreal distance);

public slots:
    void copy();
    void cut();
    void paste();
    void selectAll();
    void removeSelectedText();
    void insertPlainText(const QString &text);
    void undo();
    void redo();

signals:
    void textChanged();
    void cursorPositionChanged();
    void copyAvailable(bool available);
    void modificationChanged(bool modified);
    void undoAvailable(bool available);
    void redoAvailable(bool available);

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // One change of the text, as undo and redo replay it.
    struct Edit
    {
        qsizetype position = 0;
        QString removed;
        QString inserted;
        qsizetype anchorBefore = 0;
        qsizetype positionBefore = 0;
        bool typing = false;
    };

    // What the caller sees as the state before a change, to say what changed after it.
    struct State
    {
        bool selection;
        bool modified;
        bool undo;
        bool redo;
        qsizetype position;
    };
    State state() const;
    void announce(const State &before, bool textChanged);

    void resetText();
    // Replaces the selection by text as one undoable step; typing merges with the step before.
    void replaceSelection(const QString &text, bool typing = false);
    // Deletes the selection, or else the character or word before or after the cursor.
    void deleteChar(bool forward, bool word);

    // The laid-out line, for drawing and for turning points into positions and back. Lines in
    // view keep their layout from one paint to the next; a change of the text or of how it is
    // drawn drops them all.
    const QTextLayout &lineLayout(qsizetype line) const;
    void dropLayouts(bool all);
    qsizetype lineHeight() const { return m_lineHeight; }
    qsizetype visibleLines() const;
    qsizetype firstVisibleLine() const;
    qsizetype positionAt(const QPoint &point) const;
    qreal xOf(qsizetype position) const;
    qsizetype positionAtX(qsizetype line, qreal x) const;
    qsizetype nextPosition(qsizetype position, QTextCursor::MoveOperation operation) const;
    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const;

    void moveTo(qsizetype position, bool keepAnchor);
    void ensureCursorVisible();
    void updateScrollBars();
    void updateMetrics();
    void updateSelectionClipboard() const;
    void restartBlink();

    TMemoText m_text;
    qsizetype m_anchor = 0;
    qsizetype m_position = 0;
    // The x up and down keep while they move through shorter lines; < 0 when not yet set.
    qreal m_preferredX = -1;

    std::vector<Edit> m_edits;
    qsizetype m_done = 0; // edits applied; the rest can be redone
    qsizetype m_clean = 0; // m_done when the text was last not modified; -1: never again

    qreal m_tabStop = 80;
    int m_lineHeight = 1;
    qreal m_charWidth = 1;
    qreal m_widest = 0; // the widest line measured so far
    mutable std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;

    QBasicTimer m_blink;
    bool m_caretShown = false;
    QBasicTimer m_autoScroll;
    bool m_dragging = false;
    QPoint m_dragPoint;
};
