/*
 * Lets the user edit a list of fixed-width names in a modal table and hands the result back on OK.
 * EditDeviceList reuses one dialog: setNames loads the list and refills the grid, and exec runs
 * it. The grid holds trimmed text, and BitBtn1Click cuts and pads it back to TextLen in List. The
 * delegate and the cell-change handler keep a filtered line edit open on the current name.
 */
#include "Vt52EditList.h"

#include "ButtonRow.h"
#include "FieldFilter.h"
#include "KeyFilters.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

// Created by the first EditDeviceList call and used again by later ones, so setNames has to
// replace all that an earlier call left.
TVt52EditListDlg *Vt52EditListDlg = nullptr;

QChar FilterNameKey(QChar Key)
{
    return UserKeyFilter(Key);
}

namespace {

class NameDelegate : public QStyledItemDelegate
{
public:
    // A QObject parent cannot be const, hence the cast. The parent owns the delegate, which itself
    // needs only const access.
    NameDelegate(const TVt52EditListDlg *dialog)
        : QStyledItemDelegate(const_cast<TVt52EditListDlg *>(dialog))
        , m_dialog(dialog)
    {
    }

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The index column gets no editor.
        if (index.column() != 1)
            return nullptr;
        auto *edit = new QLineEdit(parent);
        // Qt makes a new editor for each edit, so the filter has to be installed each time.
        m_dialog->Memo1KeyPress(edit);
        return edit;
    }

private:
    const TVt52EditListDlg *m_dialog;
};

} // namespace

TVt52EditListDlg::TVt52EditListDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Vt52EditListDlg"));
    setModal(true);
    StringGrid1 = new QTableWidget(0, 2, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setItemDelegate(new NameDelegate(this));
    // The editor is always shown: moving to a name cell opens it.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // indexWidget also finds an open editor, so a cell already being edited is left alone. Row
        // -1, which BitBtn1Click sets, is skipped.
        if (row >= 0 && column == 1 && !StringGrid1->indexWidget(StringGrid1->currentIndex()))
            StringGrid1->editItem(StringGrid1->item(row, column));
    });

    const TButtonRow buttons = okCancelRow(this,
        { .cancel = QStringLiteral("&Cancel"),
            .okName = QStringLiteral("BitBtn1"),
            .cancelName = QStringLiteral("BitBtn2"),
            .onOk = [this] { BitBtn1Click(); } });
    BitBtn1 = buttons.OK;
    BitBtn2 = buttons.Cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1);
    layout->addLayout(buttons.layout);
}

// The values are stored first because FillListGrid reads all four of them.
void TVt52EditListDlg::setNames(const QStringList &names, int codeBase, int textLen, int selected)
{
    List = names;
    CodeBase = codeBase;
    TextLen = textLen;
    SelectedRow = selected;
    FillListGrid();
}

void TVt52EditListDlg::FillListGrid()
{
    // A code base of 200 or more means users, a lower one locations.
    const QString heading = CodeBase > 199 ? QStringLiteral("User") : QStringLiteral("Location");
    setWindowTitle(QStringLiteral("Edit %1 List").arg(heading));
    StringGrid1->setHorizontalHeaderLabels({ QStringLiteral("Index"), heading });

    const QFontMetrics metrics(StringGrid1->font());
    // Room for TextLen wide letters, so a name of full length fits the column.
    StringGrid1->setColumnWidth(
        1, metrics.horizontalAdvance(QString(TextLen, QLatin1Char('W'))) + 5);
    StringGrid1->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("Index")) + 7);
    // The sample has accents above and strokes below the line, so tall characters are not cut off.
    StringGrid1->verticalHeader()->setDefaultSectionSize(
        metrics.boundingRect(QStringLiteral("Wg\u00c4\u00dc_|")).height() + 5);

    const int count = int(List.size());
    StringGrid1->clearContents();
    StringGrid1->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        auto *index = new QTableWidgetItem(QString::asprintf("%3d", i));
        // Enabled only: the number can be neither selected nor edited.
        index->setFlags(Qt::ItemIsEnabled);
        index->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StringGrid1->setItem(i, 0, index);
        // The padding is taken off for editing; BitBtn1Click puts it back.
        StringGrid1->setItem(i, 1, new QTableWidgetItem(List.at(i).trimmed()));
    }
    // An index outside the list, such as -1, selects nothing.
    if (SelectedRow >= 0 && SelectedRow < count)
        StringGrid1->setCurrentCell(SelectedRow, 1);
    int width = 0;
    for (int c = 0; c < 2; ++c)
        width += StringGrid1->columnWidth(c);
    StringGrid1->setMinimumWidth(width + 2 * StringGrid1->frameWidth() + 24);
}

void TVt52EditListDlg::Memo1KeyPress(QLineEdit *Editor) const
{
    setCharFilter(Editor, &FilterNameKey, TextLen);
}

void TVt52EditListDlg::BitBtn1Click()
{
    // A name still being typed counts: leaving the cell commits its editor.
    StringGrid1->setCurrentCell(-1, -1);
    // Bounded by both the list and the grid, and a missing item counts as an empty name.
    for (int i = 0; i < List.size() && i < StringGrid1->rowCount(); ++i) {
        const QTableWidgetItem *item = StringGrid1->item(i, 1);
        const QString text = item ? item->text() : QString();
        // With TextLen 5, "Bob" gets two blanks and "Robert" becomes "Rober".
        List[i] = text.left(TextLen).leftJustified(TextLen, QLatin1Char(' '));
    }
    done(1);
}

// Escape and closing the window also end here. List is unchanged, since only BitBtn1Click writes
// to it.
void TVt52EditListDlg::reject()
{
    done(2);
}

void TVt52EditListDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void TVt52EditListDlg::FormActivate()
{
    StringGrid1->setFocus();
    const QModelIndex current = StringGrid1->currentIndex();
    // When the dialog is reused the current cell may not change, so no signal opens the editor and
    // it is opened here.
    if (current.isValid() && current.column() == 1 && !StringGrid1->indexWidget(current))
        StringGrid1->edit(current);
}

// Returns 1 for OK and 2 for anything else. The caller's list is replaced only on 1.
int EditDeviceList(QStringList &List, int CodeBase, int TextLen, int Selected)
{
    if (!Vt52EditListDlg)
        Vt52EditListDlg = new TVt52EditListDlg;
    TVt52EditListDlg *dialog = Vt52EditListDlg;
    dialog->setNames(List, CodeBase, TextLen, Selected);
    const int result = dialog->exec();
    if (result == 1)
        List = dialog->names();
    return result == 1 ? 1 : 2;
}
