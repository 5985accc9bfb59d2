// KestrovaII: the memo.
#include "Memo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The blank around the text, as a text document leaves it.
constexpr int Margin = 4;
// Wide enough for any line: a line is never wrapped.
constexpr qreal UnboundedWidth = 1e7;

// Marks count as part of a word so that a letter followed by a combining accent is not cut in two.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// Moves that a key of the platform's standard key bindings makes.
struct KeyMove
{
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation operation;
    QTextCursor::MoveMode mode;
};

// keyPressEvent takes the first row that matches, and isOwnKey claims the same keys from the
// window. An operation added here also needs a case in nextPosition, whose default leaves the
// caret where it is.
constexpr KeyMove KeyMoves[] = {
    { QKeySequence::MoveToNextChar, QTextCursor::NextCharacter, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToPreviousChar, QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor },
    { QKeySequence::SelectNextChar, QTextCursor::NextCharacter, QTextCursor::KeepAnchor },
    { QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor },
    { QKeySequence::MoveToNextWord, QTextCursor::NextWord, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, QTextCursor::MoveAnchor },
    { QKeySequence::SelectNextWord, QTextCursor::NextWord, QTextCursor::KeepAnchor },
    { QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, QTextCursor::KeepAnchor },
    { QKeySequence::MoveToNextLine, QTextCursor::Down, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToPreviousLine, QTextCursor::Up, QTextCursor::MoveAnchor },
    { QKeySequence::SelectNextLine, QTextCursor::Down, QTextCursor::KeepAnchor },
    { QKeySequence::SelectPreviousLine, QTextCursor::Up, QTextCursor::KeepAnchor },
    { QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, QTextCursor::MoveAnchor },
    { QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, QTextCursor::KeepAnchor },
    { QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, QTextCursor::KeepAnchor },
    { QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, QTextCursor::MoveAnchor },
    { QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, QTextCursor::KeepAnchor },
    { QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, QTextCursor::KeepAnchor },
    { QKeySequence::MoveToStartOfDocument, QTextCursor::Start, QTextCursor::MoveAnchor },
    { QKeySequence::MoveToEndOfDocument, QTextCursor::End, QTextCursor::MoveAnchor },
    { QKeySequence::SelectStartOfDocument, QTextCursor::Start, QTextCursor::KeepAnchor },
    { QKeySequence::SelectEndOfDocument, QTextCursor::End, QTextCursor::KeepAnchor },
};

// Keys the memo acts on itself, ahead of any short-cut of the window.
constexpr QKeySequence::StandardKey OwnKeys[] = { QKeySequence::Copy, QKeySequence::Cut,
    QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll,
    QKeySequence::Delete, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
    QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage, QKeySequence::SelectNextPage,
    QKeySequence::SelectPreviousPage, QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator };

// Decides whether a key belongs to the memo before the window's short-cuts see it. Plain and
// shifted characters count as the memo's, so a single-letter short-cut of the window does not fire
// while text is typed.
bool isOwnKey(QKeyEvent *event)
{
    if (std::any_of(std::begin(KeyMoves), std::end(KeyMoves),
            [event](const KeyMove &move) { return event->matches(move.key); })
        || std::any_of(std::begin(OwnKeys), std::end(OwnKeys),
            [event](QKeySequence::StandardKey key) { return event->matches(key); }))
        return true;
    // Keys of the number pad carry an extra modifier flag; without masking it they would fail the
    // test below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Other combinations that are in neither table, such as Ctrl+S, are left to the window.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        // Key codes from Key_Escape up stand for keys without a character; below it lie the
        // character keys, and those with a text are typed.
        return event->key() < Qt::Key_Escape && !event->text().isEmpty();
    }
}

} // namespace

TMemo::TMemo(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Sets the line height that the geometry methods divide by, so it must run before any of them.
    updateMetrics();
}

// Defined where QTextLayout is a complete type, which deleting the cached layouts requires.
TMemo::~TMemo() = default;

// ---- the text as a whole ----

bool TMemo::load(QByteArrayView bytes)
{
    // Taken before the text changes, because announce finds out what to signal by comparing this
    // with the state afterwards.
    const State before = state();
    const bool utf8 = m_text.load(bytes);
    resetText();
    announce(before, true);
    return utf8;
}

// Replaces everything without an undo step: resetText empties the history, so the former text
// cannot be brought back.
void TMemo::setPlainText(QStringView text)
{
    const State before = state();
    m_text.setText(text);
    resetText();
    announce(before, true);
}

// Starts a new history with the text as unmodified, since m_done and m_clean are both 0. The
// layouts of the old text are still cached here; the callers' announce drops them.
void TMemo::resetText()
{
    m_edits.clear();
    m_done = 0;
    m_clean = 0;
    m_anchor = m_position = 0;
    m_preferredX = -1;
    m_widest = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void TMemo::setModified(bool modified)
{
    const State before = state();
    // m_clean is the number of done steps at which the text counts as unmodified. No number of
    // steps equals -1, so with it neither undo nor redo makes the text unmodified again.
    m_clean = modified ? -1 : m_done;
    announce(before, false);
}

TMemo::State TMemo::state() const
{
    return { hasSelection(), isModified(), isUndoAvailable(), isRedoAvailable(), m_position };
}

// Sends the signals for whatever differs from the state taken before a change. Each method that
// changes the text or the selection takes that state first and calls this once its members are
// consistent, since connected slots may call back into the memo.
void TMemo::announce(const State &before, bool textChanged)
{
    if (textChanged) {
        // Layouts are cached by line number and an edit may shift every later line, so all go.
        // This comes before the signals, so that a slot asking for a position is not answered from
        // old text.
        dropLayouts(true);
        updateScrollBars();
        viewport()->update();
        emit this->textChanged();
    }
    // After a change of text this is sent even when the caret's offset is the same, since its line
    // and column may differ.
    if (before.position != m_position || textChanged)
        emit cursorPositionChanged();
    if (before.selection != hasSelection())
        emit copyAvailable(hasSelection());
    if (before.modified != isModified())
        emit modificationChanged(isModified());
    if (before.undo != isUndoAvailable())
        emit undoAvailable(isUndoAvailable());
    if (before.redo != isRedoAvailable())
        emit redoAvailable(isRedoAvailable());
}

// ---- editing ----

bool TMemo::canPaste() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText();
}

// The range is valid for sliced because setSelection clamps both ends and each edit sets them
// anew.
QString TMemo::selectedText() const
{
    const auto [from, to] = selection();
    return m_text.text().sliced(from, to - from).toString();
}

// The one way by which typing, pasting and deleting change the text: the selection is replaced and
// the change recorded for undo. An empty selection with an empty text is no edit and leaves the
// history alone. Undo and redo change the text directly, as they must not record new steps.
void TMemo::replaceSelection(const QString &text, bool typing)
{
    const auto [from, to] = selection();
    if (from == to && text.isEmpty())
        return;
    const State before = state();
    Edit edit;
    edit.position = from;
    edit.removed = m_text.text().sliced(from, to - from).toString();
    edit.anchorBefore = m_anchor;
    edit.positionBefore = m_position;
    // Typing over a selection is a step of its own, so that undoing it brings back just the
    // replaced text.
    edit.typing = typing && from == to;
    // The inserted text is read back by the length that replace reports instead of being taken
    // from the argument, so undo removes exactly what stands in the text.
    const qsizetype length = m_text.replace(from, to - from, text);
    edit.inserted = m_text.text().sliced(from, length).toString();
    m_anchor = m_position = from + length;

    // A new edit ends the chance to redo: the steps from m_done on were undone and no longer fit
    // the text.
    m_edits.resize(size_t(m_done));
    // The unmodified state lay among the steps just dropped and cannot be reached again. Say it
    // was at step 5 and the user went back to 3: without this, two new edits would bring m_done to
    // 5 and the changed text would count as unmodified.
    if (m_clean > m_done)
        m_clean = -1;
    Edit *last = m_edits.empty() ? nullptr : &m_edits.back();
    // Typing goes back in words, not in single letters: a run of typed characters is one step.
    if (edit.typing && last && last->typing && m_done != m_clean
        && last->position + last->inserted.size() == from) {
        // The run grows while m_done stays the same. That is why a run is not continued at the
        // clean step: with m_clean and m_done both 4, the added letter would leave them equal and
        // the text would still count as unmodified.
        last->inserted += edit.inserted;
    } else {
        m_edits.push_back(std::move(edit));
        ++m_done;
    }
    m_preferredX = -1;
    // The caret is scrolled into view after this, as that needs the new text's layouts and scroll
    // range.
    announce(before, true);
    ensureCursorVisible();
}

void TMemo::insertPlainText(const QString &text)
{
    replaceSelection(text);
}

void TMemo::removeSelectedText()
{
    if (hasSelection())
        replaceSelection(QString());
}

// Without a selection the step to delete is selected first and then removed like any selection. At
// the start or end of the text the step has no length, so replaceSelection does nothing. Undo
// restores the anchor set here, so the deleted piece comes back selected.
void TMemo::deleteChar(bool forward, bool word)
{
    if (!hasSelection()) {
        const QTextCursor::MoveOperation step = forward
            ? (word ? QTextCursor::NextWord : QTextCursor::NextCharacter)
            : (word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
        m_anchor = nextPosition(m_position, step);
    }
    replaceSelection(QString());
}

void TMemo::undo()
{
    if (!isUndoAvailable())
        return;
    const State before = state();
    // The steps before m_done are in the text, those from m_done on are undone. Counting down
    // first therefore names the last one done.
    const Edit &edit = m_edits[size_t(--m_done)];
    // Steps are undone strictly in reverse order, so the text is again as it was right after this
    // edit and the stored offset fits.
    m_text.replace(edit.position, edit.inserted.size(), edit.removed);
    // The selection from before the edit returns too; for a run of typed characters that is the
    // place where the run began.
    m_anchor = edit.anchorBefore;
    m_position = edit.positionBefore;
    m_preferredX = -1;
    announce(before, true);
    ensureCursorVisible();
}

void TMemo::redo()
{
    if (!isRedoAvailable())
        return;
    const State before = state();
    const Edit &edit = m_edits[size_t(m_done++)];
    m_text.replace(edit.position, edit.removed.size(), edit.inserted);
    // The caret goes behind the inserted text with nothing selected, just as after the first time.
    m_anchor = m_position = edit.position + edit.inserted.size();
    m_preferredX = -1;
    announce(before, true);
    ensureCursorVisible();
}

void TMemo::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// Without a selection it returns early, so the clipboard keeps what it has.
void TMemo::cut()
{
    if (!hasSelection())
        return;
    copy();
    removeSelectedText();
}

void TMemo::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasText())
        replaceSelection(data->text());
}

// The caret ends up behind the last character, so the view scrolls to the end of the text.
void TMemo::selectAll()
{
    setSelection(0, m_text.size());
}

// ---- cursor ----

void TMemo::setSelection(qsizetype anchor, qsizetype position)
{
    const State before = state();
    m_anchor = std::clamp<qsizetype>(anchor, 0, m_text.size());
    m_position = std::clamp<qsizetype>(position, 0, m_text.size());
    m_preferredX = -1;
    announce(before, false);
    updateSelectionClipboard();
    ensureCursorVisible();
    // announce repaints for a change of text alone, so the new highlight needs its own request.
    viewport()->update();
}

void TMemo::moveTo(qsizetype position, bool keepAnchor)
{
    setSelection(keepAnchor ? m_anchor : position, position);
}

// Up and Down aim at the x where the vertical movement began, not at the caret's present one. From
// x 120 through an empty line to a longer one, the caret passes x 0 and returns to about 120.
void TMemo::moveCursor(QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode)
{
    const bool vertical = operation == QTextCursor::Up || operation == QTextCursor::Down;
    // Has to be read before moveTo, which resets m_preferredX to -1.
    const qreal x = vertical && m_preferredX < 0 ? xOf(m_position) : m_preferredX;
    moveTo(nextPosition(m_position, operation), mode == QTextCursor::KeepAnchor);
    if (vertical)
        m_preferredX = x;
    restartBlink();
}

// Gives the offset one move away from the given one without changing anything. A move that is not
// possible, or one not listed, gives the same offset back.
qsizetype TMemo::nextPosition(qsizetype position, QTextCursor::MoveOperation operation) const
{
    const qsizetype line = m_text.lineOf(position);
    const qsizetype start = m_text.lineStart(line);
    const qsizetype end = m_text.lineEnd(line);
    // Within a line the layout knows the steps; from a line's edge the step is its break.
    const auto step = [&](QTextLayout::CursorMode how, bool forward) -> qsizetype {
        // The layout knows just its own line, so crossing to the next or previous one is done
        // here, for word steps as well. At the start or end of the text the clamp keeps the
        // offset, for instance -1 becomes 0.
        if (forward ? position == end : position == start)
            return std::clamp<qsizetype>(position + (forward ? 1 : -1), 0, m_text.size());
        const QTextLayout &layout = lineLayout(line);
        const int column = int(position - start);
        return start
            + (forward ? layout.nextCursorPosition(column, how)
                       : layout.previousCursorPosition(column, how));
    };
    switch (operation) {
    case QTextCursor::Start:
        return 0;
    case QTextCursor::End:
        return m_text.size();
    // Lines are never wrapped, so a line and a block are the same thing here.
    case QTextCursor::StartOfLine:
    case QTextCursor::StartOfBlock:
        return start;
    case QTextCursor::EndOfLine:
    case QTextCursor::EndOfBlock:
        return end;
    case QTextCursor::NextCharacter:
    case QTextCursor::Right:
        return step(QTextLayout::SkipCharacters, true);
    case QTextCursor::PreviousCharacter:
    case QTextCursor::Left:
        return step(QTextLayout::SkipCharacters, false);
    case QTextCursor::NextWord:
    case QTextCursor::WordRight:
        return step(QTextLayout::SkipWords, true);
    case QTextCursor::PreviousWord:
    case QTextCursor::WordLeft:
        return step(QTextLayout::SkipWords, false);
    case QTextCursor::Up:
    case QTextCursor::Down: {
        // Up on the first line and Down on the last leave the caret in place instead of sending it
        // to the line's edge.
        const qsizetype to = line + (operation == QTextCursor::Up ? -1 : 1);
        if (to < 0 || to >= m_text.lineCount())
            return position;
        return positionAtX(to, m_preferredX < 0 ? xOf(position) : m_preferredX);
    }
    case QTextCursor::NextBlock:
        return line + 1 < m_text.lineCount() ? m_text.lineStart(line + 1) : position;
    case QTextCursor::PreviousBlock:
        return line > 0 ? m_text.lineStart(line - 1) : position;
    default:
        return position;
    }
}

// Finds what a double click selects, within one line. In "foo, bar" offset 1 gives 0 to 3, and so
// does 3, because the word before it is tried first. Offset 4 touches no word character, so the
// blank alone is taken, 4 to 5.
std::pair<qsizetype, qsizetype> TMemo::wordAround(qsizetype position) const
{
    const qsizetype line = m_text.lineOf(position);
    const qsizetype start = m_text.lineStart(line);
    const qsizetype end = m_text.lineEnd(line);
    const QStringView text = m_text.text();
    qsizetype from = position;
    qsizetype to = position;
    while (from > start && isWordChar(text[from - 1]))
        --from;
    while (to < end && isWordChar(text[to]))
        ++to;
    // At the end of a line with no word before it the range stays empty, so a line break is not
    // selected.
    if (from == to && to < end)
        ++to; // a blank or a sign on its own
    return { from, to };
}

// ---- geometry ----

void TMemo::updateMetrics()
{
    // Everything measured in the old font is thrown away: the cached layouts and the widest line
    // seen. The lower bound of 1 keeps the divisions by the line height valid for a font of no
    // height.
    const QFontMetricsF metrics(font());
    m_lineHeight = std::max(1, int(std::ceil(metrics.height())));
    m_charWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('x')));
    dropLayouts(true);
    horizontalScrollBar()->setSingleStep(int(std::ceil(m_charWidth)) * 2);
    m_widest = 0;
    updateScrollBars();
}

void TMemo::setTabStopDistance(qreal distance)
{
    m_tabStop = std::max<qreal>(1, distance);
    // The tab distance is built into each layout, so the cached ones and the width measured from
    // them no longer hold.
    dropLayouts(true);
    m_widest = 0;
    viewport()->update();
}

// Lays out a line when it is first asked for, which keeps a long text cheap: only lines that are
// shown or measured cost anything. The reference holds until dropLayouts removes the entry; more
// lines in the cache do not move it, as each layout is allocated on its own.
const QTextLayout &TMemo::lineLayout(qsizetype line) const
{
    std::unique_ptr<QTextLayout> &cached = m_layouts[line];
    if (!cached) {
        cached = std::make_unique<QTextLayout>(m_text.line(line).toString(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTabStopDistance(m_tabStop);
        cached->setTextOption(option);
        cached->setCacheEnabled(true);
        cached->beginLayout();
        // One row takes the whole line, even an empty one, which is why the other methods can use
        // lineAt(0) without asking for a count.
        QTextLine row = cached->createLine();
        if (row.isValid())
            row.setLineWidth(UnboundedWidth);
        cached->endLayout();
    }
    return *cached;
}

void TMemo::dropLayouts(bool all)
{
    if (all) {
        m_layouts.clear();
        return;
    }
    // Only the lines in view and about them are kept.
    const qsizetype first = firstVisibleLine() - visibleLines();
    const qsizetype last = firstVisibleLine() + 2 * visibleLines();
    std::erase_if(
        m_layouts, [&](const auto &entry) { return entry.first < first || entry.first > last; });
}

// Counts whole lines, at least one, so paging moves on even in a tiny view. A height of 310 with
// lines of 20 gives (310 - 4) / 20 = 15; the part of a line below is not counted.
qsizetype TMemo::visibleLines() const
{
    return std::max<qsizetype>(1, (viewport()->height() - Margin) / m_lineHeight);
}

// The vertical scroll bar counts in lines, the horizontal one in pixels.
qsizetype TMemo::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

// Measured from the start of the text line, without the margin and the scroll offset; callers add
// those.
qreal TMemo::xOf(qsizetype position) const
{
    const qsizetype line = m_text.lineOf(position);
    const QTextLayout &layout = lineLayout(line);
    return layout.lineAt(0).cursorToX(int(position - m_text.lineStart(line)));
}

qsizetype TMemo::positionAtX(qsizetype line, qreal x) const
{
    const QTextLayout &layout = lineLayout(line);
    return m_text.lineStart(line) + layout.lineAt(0).xToCursor(x);
}

qsizetype TMemo::positionAt(const QPoint &point) const
{
    // Points above the first row need their own case, because integer division rounds towards
    // zero: with lines of 20, a y of -10 would give (-10 - 4) / 20 = 0, the first visible line,
    // and dragging upwards would not leave it.
    const qsizetype row = point.y() < Margin ? -1 : (point.y() - Margin) / m_lineHeight;
    const qsizetype line
        = std::clamp<qsizetype>(firstVisibleLine() + row, 0, m_text.lineCount() - 1);
    return positionAtX(line, point.x() - Margin + horizontalScrollBar()->value());
}

void TMemo::updateScrollBars()
{
    const qsizetype lines = m_text.lineCount();
    const qsizetype page = visibleLines();
    verticalScrollBar()->setPageStep(int(std::min<qsizetype>(page, INT_MAX)));
    verticalScrollBar()->setSingleStep(1);
    // The last value puts the last line at the bottom: 100 lines with 30 in view scroll from 0 to
    // 70. The clamp covers a text shorter than the view and more lines than an int can hold.
    verticalScrollBar()->setRange(0, int(std::clamp<qsizetype>(lines - page, 0, INT_MAX)));
    // The width is an estimate from the longest line, corrected by the widest one measured so far,
    // so that not every line has to be laid out. The extra pixel leaves room for the caret at the
    // end of the line.
    const qreal width
        = std::max(m_widest, qreal(m_text.longestLine()) * m_charWidth) + 2 * Margin + 1;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(
        0, std::max(0, int(std::min(width, UnboundedWidth)) - viewport()->width()));
}

void TMemo::ensureCursorVisible()
{
    const qsizetype line = cursorLine();
    const qsizetype first = firstVisibleLine();
    if (line < first)
        verticalScrollBar()->setValue(int(line));
    else if (line >= first + visibleLines())
        verticalScrollBar()->setValue(int(line - visibleLines() + 1));
    const qreal x = xOf(m_position);
    if (x > m_widest) {
        // The range has to grow before the bar is set below, since a scroll bar cuts a value down
        // to its range.
        m_widest = x;
        updateScrollBars();
    }
    const int left = horizontalScrollBar()->value();
    const int room = viewport()->width() - 2 * Margin - 1;
    if (x < left)
        horizontalScrollBar()->setValue(int(x));
    else if (x > left + room)
        horizontalScrollBar()->setValue(int(std::ceil(x)) - room);
}

void TMemo::scrollContentsBy(int, int)
{
    // Nothing is shifted on the screen: paintEvent works out every place from the scroll bars, so
    // a repaint is enough.
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page size and both ranges depend on the size of the viewport.
    updateScrollBars();
}

// ---- painting ----

void TMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QPalette &colours = palette();
    const qreal left = Margin - horizontalScrollBar()->value();
    const auto [from, to] = selection();
    const qsizetype first = firstVisibleLine();
    // Rows are counted from the top of the viewport to the lower edge of the area to paint.
    // Leaving out the margin can add one row too many, but never one too few.
    const qsizetype rows = event->rect().bottom() / m_lineHeight + 1;
    const qsizetype last = std::min(m_text.lineCount() - 1, first + rows);
    QTextCharFormat selected;
    selected.setBackground(colours.brush(QPalette::Highlight));
    selected.setForeground(colours.brush(QPalette::HighlightedText));
    painter.setPen(colours.color(QPalette::Text));
    qreal widest = m_widest;
    for (qsizetype line = first; line <= last; ++line) {
        const qsizetype start = m_text.lineStart(line);
        const qsizetype end = m_text.lineEnd(line);
        const QPointF origin(left, Margin + qreal(line - first) * m_lineHeight);
        const QTextLayout &layout = lineLayout(line);
        QList<QTextLayout::FormatRange> selections;
        // A selection that begins right at the end of this line still counts, because it may hold
        // the line break, which is painted below.
        if (from < to && from <= end && to > start) {
            const qsizetype a = std::max(from, start) - start;
            const qsizetype b = std::min(to, end) - start;
            if (b > a)
                selections.append({ int(a), int(b - a), selected });
            // A selected line break shows as a blank's width after the line.
            if (to > end && end < m_text.size()) {
                // The last line has no break after it, so the test above leaves it out.
                const qreal x = layout.lineAt(0).naturalTextWidth();
                painter.fillRect(QRectF(origin.x() + x, origin.y(), m_charWidth, m_lineHeight),
                    colours.brush(QPalette::Highlight));
            }
        }
        layout.draw(&painter, origin, selections);
        if (m_caretShown && m_position >= start && m_position <= end)
            layout.drawCursor(&painter, origin, int(m_position - start), 1);
        widest = std::max(widest, layout.lineAt(0).naturalTextWidth());
    }
    // Runs after the loop, as it may delete layouts that were in use there.
    dropLayouts(false);
    if (widest > m_widest) {
        // A line with tabs or wide characters: the range grows once the paint is over.
        m_widest = widest;
        // The memo is the context of the queued call, so the call is dropped if the memo is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
    }
}

// Shows the caret at once and starts a fresh period, so it stays visible while keys keep coming.
// The platform's flash time covers on and off together, hence half of it: 1000 ms means a change
// every 500. A time of 0 or less gives a steady caret, and without focus there is none.
void TMemo::restartBlink()
{
    m_caretShown = hasFocus();
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    viewport()->update();
}

void TMemo::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blink.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScroll.timerId()) {
        // Dragging beyond the edge goes on selecting while the text scrolls.
        const QRect area = viewport()->rect();
        // A pointer resting outside sends no move events, so the timer repeats the work with the
        // last point that mouseMoveEvent stored.
        if (m_dragPoint.y() < area.top())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (m_dragPoint.y() > area.bottom())
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (m_dragPoint.x() < area.left())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (m_dragPoint.x() > area.right())
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Taken after the scrolling, so that the point is matched with the lines now in view; the
        // anchor stays where the drag began.
        moveTo(positionAt(m_dragPoint), true);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// ---- keyboard and mouse ----

bool TMemo::event(QEvent *event)
{
    // Accepting this event makes Qt deliver the key as an ordinary key press instead of triggering
    // a short-cut that uses it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isOwnKey(key)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool TMemo::focusNextPrevChild(bool)
{
    return false; // the Tab key types a tab
}

// Tries the caret moves first, then paging, the editing commands and at last plain text. Ignored
// keys go on to the parent widget.
void TMemo::keyPressEvent(QKeyEvent *event)
{
    for (const KeyMove &move : KeyMoves) {
        if (event->matches(move.key)) {
            moveCursor(move.operation, move.mode);
            return;
        }
    }
    const bool page = event->matches(QKeySequence::MoveToNextPage)
        || event->matches(QKeySequence::MoveToPreviousPage)
        || event->matches(QKeySequence::SelectNextPage)
        || event->matches(QKeySequence::SelectPreviousPage);
    if (page) {
        const bool down = event->matches(QKeySequence::MoveToNextPage)
            || event->matches(QKeySequence::SelectNextPage);
        const bool keep = event->matches(QKeySequence::SelectNextPage)
            || event->matches(QKeySequence::SelectPreviousPage);
        // Like Up and Down, paging keeps the x at which the vertical movement began; it is read
        // before moveTo clears it and put back afterwards.
        const qreal x = m_preferredX < 0 ? xOf(m_position) : m_preferredX;
        const qsizetype line = std::clamp<qsizetype>(
            cursorLine() + (down ? visibleLines() : -visibleLines()), 0, m_text.lineCount() - 1);
        // View and caret move by the same number of lines, so the caret keeps its row on the
        // screen: top 10 and caret 15 become 40 and 45 with 30 lines in view. Near the ends of the
        // text both are clamped.
        verticalScrollBar()->setValue(
            verticalScrollBar()->value() + int(down ? visibleLines() : -visibleLines()));
        moveTo(positionAtX(line, x), keep);
        m_preferredX = x;
        restartBlink();
        return;
    }
    // The order matters: the test for the bare Delete key further down ignores modifiers, so the
    // bindings for cutting and for deleting a word must come before it, or Ctrl+Delete would
    // remove a single character.
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::Cut))
        cut();
    else if (event->matches(QKeySequence::Paste))
        paste();
    else if (event->matches(QKeySequence::Undo))
        undo();
    else if (event->matches(QKeySequence::Redo))
        redo();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->matches(QKeySequence::DeleteEndOfWord))
        deleteChar(true, true);
    else if (event->matches(QKeySequence::DeleteStartOfWord))
        deleteChar(false, true);
    else if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Delete)
        deleteChar(true, false);
    else if (event->key() == Qt::Key_Backspace
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        deleteChar(false, false);
    else if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator))
        replaceSelection(QStringLiteral("\n"));
    else {
        const QString text = event->text();
        const bool ordinary = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            || (event->modifiers() & Qt::AltModifier); // AltGr types characters too
        // A tab is the one character let through that does not print; other control characters
        // would otherwise end up in the text.
        if (!ordinary || text.isEmpty()
            || (!text.at(0).isPrint() && text.at(0) != QLatin1Char('\t'))) {
            event->ignore();
            return;
        }
        // Marked as typing, so that characters in a row become one undo step; the line break above
        // is not, and so ends such a run.
        replaceSelection(text, true);
    }
    restartBlink();
}

void TMemo::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A click drops the selection and sets both ends here, while Shift keeps the anchor and
        // extends to the point.
        moveTo(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
        m_dragging = true;
        m_dragPoint = event->position().toPoint();
        restartBlink();
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Only platforms with a separate clipboard for selected text paste with the middle button;
        // elsewhere it does nothing.
        if (clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            // Checked before the caret moves, so with nothing to paste the click leaves caret and
            // selection alone.
            if (!text.isEmpty()) {
                moveTo(positionAt(event->position().toPoint()), false);
                replaceSelection(text);
            }
        }
    }
}

void TMemo::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Kept up to date outside the viewport too, since the timer reads it. The timer is therefore
    // started once and not again on each move, which would put off its next tick.
    m_dragPoint = event->position().toPoint();
    if (viewport()->rect().contains(m_dragPoint)) {
        m_autoScroll.stop();
        moveTo(positionAt(m_dragPoint), true);
    } else if (!m_autoScroll.isActive()) {
        m_autoScroll.start(50, this);
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    m_autoScroll.stop();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The release of the first click has ended the dragging, so moving the mouse during the second
    // press leaves the selected word as it is.
    const auto [from, to] = wordAround(positionAt(event->position().toPoint()));
    setSelection(from, to);
}

// The entries call the same slots as the keys do, and those that have nothing to act on are greyed
// for as long as this menu is open.
void TMemo::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    const auto add = [&](const QString &text, QKeySequence::StandardKey key, bool enabled,
                         void (TMemo::*slot)()) {
        QAction *action = menu.addAction(text, this, slot);
        action->setShortcut(key);
        action->setEnabled(enabled);
    };
    add(tr("&Undo"), QKeySequence::Undo, isUndoAvailable(), &TMemo::undo);
    add(tr("&Redo"), QKeySequence::Redo, isRedoAvailable(), &TMemo::redo);
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, hasSelection(), &TMemo::cut);
    add(tr("&Copy"), QKeySequence::Copy, hasSelection(), &TMemo::copy);
    add(tr("&Paste"), QKeySequence::Paste, canPaste(), &TMemo::paste);
    add(tr("Delete"), QKeySequence::Delete, hasSelection(), &TMemo::removeSelectedText);
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, !m_text.isEmpty(), &TMemo::selectAll);
    menu.exec(event->globalPos());
}

void TMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // restartBlink asks for the focus itself, so here it hides the caret and stops the timer.
    restartBlink();
}

void TMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateMetrics();
        viewport()->update();
    }
}

// An empty selection leaves the shared text alone. A middle click relies on this, as it collapses
// the selection before pasting, and a plain click does not wipe what was selected last.
void TMemo::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TMemo::inputMethodEvent(QInputMethodEvent *event)
{
    // What a composing input method shows before it commits is not drawn; its result is typed.
    if (!event->commitString().isEmpty())
        replaceSelection(event->commitString(), true);
    event->accept();
}

// Describes the caret's line alone to the input method: the surrounding text is that line, and the
// caret and anchor offsets count from its start.
QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const qsizetype line = cursorLine();
    const qsizetype start = m_text.lineStart(line);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle: {
        const qreal x = Margin - horizontalScrollBar()->value() + xOf(m_position);
        const qreal y = Margin + qreal(line - firstVisibleLine()) * m_lineHeight;
        // The place is worked out within the viewport, while the query expects coordinates of the
        // whole widget, frame included.
        return QRectF(x, y, 1, m_lineHeight).translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
        return int(m_position - start);
    case Qt::ImAnchorPosition:
        // An anchor on another line is moved to the nearer end of this one, so that it lies within
        // the surrounding text. On a line from 100 to 120 an anchor at 90 gives 0, one at 150
        // gives 20.
        return int(std::clamp(m_anchor, start, m_text.lineEnd(line)) - start);
    case Qt::ImSurroundingText:
        return m_text.line(line).toString();
    case Qt::ImCurrentSelection:
        return selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
