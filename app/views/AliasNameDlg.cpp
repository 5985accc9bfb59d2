/*
 * Lets the user edit the aliases of the value channels in a two-column grid and translates the
 * settings' edit masks for QLineEdit. setChannels fills the grid, the delegate opens an editor
 * under the current AliasMask, and aliases reads the second column back. Text in an open editor is
 * not in the grid yet, so both OK and aliases call commitEditor first. Clear also closes with
 * mrOk, so a caller sees emptied aliases as an accepted result.
 */
#include "AliasNameDlg.h"

#include "ButtonRow.h"
#include "Settings.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

TAliasNameDlg *AliasNameDlg = nullptr;

// Translates the mask one character at a time, as the two notations use different letters for the
// same rule. "!>aaa;0;_" gives ">nnn;_": the ! is dropped, > stays, each a becomes n, and the
// third field supplies the blank.
QString qtInputMask(const QString &editMask)
{
    // Fields: the mask, whether literals are saved (no meaning for a QLineEdit), the blank.
    const QStringList fields = editMask.split(QLatin1Char(';'));
    const QString mask = fields.value(0);
    if (mask.isEmpty())
        return QString();
    QString out;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case '\\':
            // The escaped character is copied with its backslash and skipped, so it is not
            // translated as a rule. A lone backslash at the end is dropped.
            if (i + 1 < mask.size())
                out += QLatin1Char('\\') + mask.at(++i);
            break;
        case '<':
            // The pair <> ends case conversion, which QLineEdit writes as !. Both characters are
            // consumed together, or the > would switch to upper case.
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '>':
            out += QLatin1Char('>');
            break;
        case '!': // only decides which end blanks are trimmed from
            break;
        // For letters, upper case marks a required position and lower case an optional one in both
        // notations; only the letters themselves differ.
        case 'L':
            out += QLatin1Char('A');
            break;
        case 'l':
            out += QLatin1Char('a');
            break;
        case 'A':
            out += QLatin1Char('N');
            break;
        case 'a':
            out += QLatin1Char('n');
            break;
        case 'C':
            out += QLatin1Char('X');
            break;
        case 'c':
            out += QLatin1Char('x');
            break;
        // The digit codes trade places: 0 is the required digit in the edit mask but the optional
        // one in QLineEdit, and 9 the reverse. "009" therefore becomes "990".
        case '0':
            out += QLatin1Char('9');
            break;
        case '9':
            out += QLatin1Char('0');
            break;
        case '#':
            out += QLatin1Char('#');
            break;
        case '_':
            out += QLatin1String("\\ ");
            break;
        default:
            // A literal; escaped where the input-mask notation would read it as a rule.
            if (QStringLiteral("AaNnXx9D0d#HhBb><!\\[]{}").contains(c))
                out += QLatin1Char('\\');
            out += c;
            break;
        }
    }
    // A mask without a third field gets a space as its blank, so "LL" becomes "AA; ".
    const QString blank = fields.value(2);
    out += QLatin1Char(';') + (blank.isEmpty() ? QChar(QLatin1Char(' ')) : blank.at(0));
    return out;
}

// Alias cells open a line edit with the alias mask of the moment. A cell is written back only when
// its text was edited, so merely passing through a cell never reshapes an alias the mask would not
// take.
class AliasItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The view creates and deletes editors itself. The guarded pointer turns null once the editor
    // is gone, and both members are mutable because createEditor is const.
    mutable QPointer<QLineEdit> editor;
    mutable QPersistentModelIndex editorIndex;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        // The mask is read anew for each editor, so a changed setting applies from the next cell
        // opened.
        edit->setInputMask(qtInputMask(AliasMask));
        editor = edit;
        editorIndex = index;
        return edit;
    }
    void setEditorData(QWidget *widget, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(widget);
        edit->setText(index.data(Qt::EditRole).toString());
        // From here on only the user's typing sets the flag that setModelData tests.
        edit->setModified(false);
    }
    void setModelData(
        QWidget *widget, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = static_cast<QLineEdit *>(widget);
        // Trimming means that a cell holding nothing but spaces is stored as an empty alias.
        if (edit->isModified())
            model->setData(index, edit->text().trimmed(), Qt::EditRole);
    }
};

TAliasNameDlg::TAliasNameDlg(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("AliasNameDlg"));
    setWindowTitle(QStringLiteral("Bearbeiten Aliasname"));

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    m_delegate = new AliasItemDelegate(StringGrid1);
    // Only the alias column gets the masked editor.
    StringGrid1->setItemDelegateForColumn(1, m_delegate);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    const TButtonRow buttons = okCancelRow(this,
        { .ok = QStringLiteral("&OK"),
            .cancel = QStringLiteral("&Cancel"),
            .okName = QStringLiteral("BitBtn1"),
            .cancelName = QStringLiteral("BitBtn2"),
            .enterIsOk = true,
            .onOk = [this] { BitBtn1Click(); } });
    BitBtn1 = buttons.OK;
    BitBtn2 = buttons.Cancel;
    BitBtn3 = new QPushButton(
        style()->standardIcon(QStyle::SP_LineEditClearButton), QStringLiteral("C&lear"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setToolTip(QStringLiteral("Clear Aliasname"));
    // Enter closes with OK wherever the focus is, on any of the three buttons too.
    for (QPushButton *button : { BitBtn1, BitBtn3 })
        button->setAutoDefault(false);
    buttons.layout->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(buttons.layout);

    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

    FormCreate();
}

void TAliasNameDlg::FormCreate()
{
    StringGrid1->setColumnCount(2);
    StringGrid1->setHorizontalHeaderLabels(
        { QStringLiteral("Device"), QStringLiteral("Aliasname") });
    const QFontMetrics metrics(StringGrid1->font());
    StringGrid1->horizontalHeader()->setDefaultSectionSize(
        metrics.horizontalAdvance(QString(15, QLatin1Char('W'))));
    // Lowered first, so that a style's larger minimum does not stand in the way of the tight row
    // height set next.
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->verticalHeader()->setDefaultSectionSize(metrics.height() + 3);
    // Room for two columns of fifteen W each, plus the frame and some reserve. With a W of 10
    // pixels and a frame of 1 this is 300 + 2 + 24 = 326, and the dialog becomes 350 wide.
    const int width = 2 * metrics.horizontalAdvance(QString(15, QLatin1Char('W')))
        + 2 * StringGrid1->frameWidth() + 24;
    resize(width + 24, 300);
}

void TAliasNameDlg::setChannels(const QStringList &Ids, const QStringList &Aliases)
{
    // Going through zero rows discards the old items, so no alias of a previous call survives.
    StringGrid1->setRowCount(0);
    StringGrid1->setRowCount(Ids.size());
    for (int r = 0; r < Ids.size(); ++r) {
        auto *id = new QTableWidgetItem(Ids[r]);
        // The identifier column is fixed, as the title row is.
        id->setFlags(Qt::ItemIsEnabled);
        id->setBackground(palette().color(QPalette::Button));
        StringGrid1->setItem(r, 0, id);
        // A list of aliases shorter than the identifiers is allowed: value gives an empty text for
        // the missing ones.
        StringGrid1->setItem(r, 1, new QTableWidgetItem(Aliases.value(r)));
    }
    if (!Ids.isEmpty())
        StringGrid1->setCurrentCell(0, 1);
}

QStringList TAliasNameDlg::aliases() const
{
    commitEditor();
    QStringList result;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QTableWidgetItem *item = StringGrid1->item(r, 1);
        // A row without an item still adds an empty text, which keeps the result in step with the
        // channel rows.
        result.append(item ? item->text() : QString());
    }
    return result;
}

int TAliasNameDlg::channelCount() const
{
    return StringGrid1->rowCount();
}

int TAliasNameDlg::RowCount() const
{
    // The title row is a header and not counted by the table, so three channels give 4.
    return StringGrid1->rowCount() + 1;
}

QString TAliasNameDlg::StringGrid1GetEditMask() const
{
    return qtInputMask(AliasMask);
}

// The editor stays open and keeps its modified flag, so a second call, as when aliases follows OK,
// just writes the same text again.
void TAliasNameDlg::commitEditor() const
{
    QLineEdit *edit = m_delegate->editor;
    // A closed editor is hidden until it is deleted; what it held is in the grid already.
    if (edit && !edit->isHidden() && m_delegate->editorIndex.isValid())
        m_delegate->setModelData(edit, StringGrid1->model(), m_delegate->editorIndex);
}

void TAliasNameDlg::BitBtn1Click()
{
    // What is typed in the open cell counts, though the editor has not been left yet.
    commitEditor();
    done(mrOk);
}

void TAliasNameDlg::BitBtn3Click()
{
    // Done before the cells are emptied; otherwise a later commitEditor could put the typed text
    // back into the cleared cell.
    if (QLineEdit *edit = m_delegate->editor)
        edit->setModified(false);
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        if (QTableWidgetItem *item = StringGrid1->item(r, 1))
            item->setText(QString());
    done(mrOk);
}
