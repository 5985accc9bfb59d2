// The session selection dialog: which recorded sessions the table and the graph show. Each
// line shows start, stop and place in the columns of a header bar whose sections the user can
// resize.
#pragma once

#include "ModalResult.h"

#include <QList>
#include <QStringList>

class QHeaderView;
class QListWidget;
class QPushButton;
class QStandardItemModel;

inline constexpr char SSelectOneSession[] = "You must select one Session!";

class TSessionSelDlg : public TModalDialog
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 16;
    static constexpr int MinSectionWidth = 20;

    explicit TSessionSelDlg(QWidget *parent = nullptr);

    // One line per session (start, Tab, stop, Tab, place) and whether it is selected.
    void setSessions(const QStringList &Lines, const QList<bool> &Selected);
    // The selection, one flag per line.
    QList<bool> selection() const;

    // Start and stop sections as wide as a date-and-time text of the list's font, plus 5 %.
    void AdjustHeader();
    int sectionWidth(int Section) const;
    void setSectionWidth(int Section, int Width);

    // The parts of a session line: text up to the first Tab, up to the second, the rest.
    static QStringList splitSessionLine(const QString &Line);
    // Where a part's text begins: start and stop at their slot's left edge, or right-aligned
    // to its right edge when they are at least as wide as the slot; the place one blank in.
    static int partLeft(int Slot, int SlotLeft, int SlotWidth, int TextWidth, int BlankWidth);

    void OKBtnClick();
    void SessionListBoxDblClick();

private:
    void Header1Sized(int Section, int NewSize);

    QStandardItemModel *m_headerModel = nullptr;
    QHeaderView *Header1 = nullptr;
    QListWidget *SessionListBox = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

extern TSessionSelDlg *SessionSelDlg;
