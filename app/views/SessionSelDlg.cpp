/*
 * Shows the sessions as a list under a separate header bar and returns one selection flag per
 * line. Each list item holds the whole tab-separated line; the delegate splits it when painting
 * and places the parts by the header's current section widths, so resizing a section only needs a
 * repaint of the list. The caller sets the sessions, runs the dialog and reads the selection,
 * whose flags follow the order of the lines. OK and a double click take the same path, which
 * closes the dialog only when a line is selected.
 */
#include "SessionSelDlg.h"

#include "ButtonRow.h"
#include "Messages.h"
#include "Tools.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

TSessionSelDlg *SessionSelDlg = nullptr;

namespace {

// Limits only what is drawn of the place; the item keeps its full text.
constexpr int PlaceMaxChars = 255;

// Paints a session line into the three slots of the header's sections. Start and stop texts
// that do not fit are right-aligned in their slot, so that the time at their end stays in view.
class SessionItemDelegate : public QStyledItemDelegate
{
public:
    // The header is borrowed, not owned: it must live as long as the list paints with this
    // delegate. The dialog is the parent of both header and list.
    SessionItemDelegate(QHeaderView *header, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_header(header)
    {
    }

    // The height is fixed whatever the font, so all rows are equally high, as setUniformItemSizes
    // requires.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(
            QStyledItemDelegate::sizeHint(option, index).width(), TSessionSelDlg::ItemHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The style draws background, selection and focus with an empty text; otherwise it would
        // also paint the raw line with its tabs beneath the three parts.
        opt.text.clear();
        const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const QStringList parts = TSessionSelDlg::splitSessionLine(text);
        const QFontMetrics metrics(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        int left = opt.rect.left();
        for (int slot = 0; slot < 3; ++slot) {
            const int width = m_header->sectionSize(slot);
            const QRect box(left, opt.rect.top(), width, opt.rect.height());
            QString part = parts.value(slot);
            if (slot == 2)
                part.truncate(PlaceMaxChars);
            // The place starts one blank in, and an over-wide start or stop gets an x left of its
            // slot.
            const int x = TSessionSelDlg::partLeft(slot, left, width,
                metrics.horizontalAdvance(part), metrics.horizontalAdvance(QLatin1Char(' ')));
            // Keeps a text that is shifted left or too long from painting over the neighbouring
            // slots; each pass replaces the clip of the one before.
            painter->setClipRect(box);
            // The rectangle is as wide as the text, not the slot, because drawText also clips to
            // its rectangle and would cut off the end that right-alignment is meant to show.
            painter->drawText(
                QRect(x, box.top(), qMax(metrics.horizontalAdvance(part), 1) + 1, box.height()),
                Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, part);
            left += width;
        }
        painter->restore();
    }

private:
    QHeaderView *m_header;
};

} // namespace

TSessionSelDlg::TSessionSelDlg(QWidget *parent)
    : TModalDialog(parent)
{
    setObjectName(QStringLiteral("SessionSelDlg"));
    setWindowTitle(QStringLiteral("Select Session"));
    resize(360, 280);

    m_headerModel = new QStandardItemModel(0, 3, this);
    m_headerModel->setHorizontalHeaderLabels(
        { QStringLiteral("Start"), QStringLiteral("Stopp"), QStringLiteral("Place") });
    Header1 = new QHeaderView(Qt::Horizontal, this);
    Header1->setObjectName(QStringLiteral("Header1"));
    // The model must come before the resizeSection calls below: without it the header has no
    // sections to resize.
    Header1->setModel(m_headerModel);
    Header1->setSectionResizeMode(QHeaderView::Interactive);
    Header1->setStretchLastSection(false);
    Header1->setSectionsMovable(false);
    // Lets the place section shrink to one pixel; the larger minimum for start and stop is
    // enforced in Header1Sized.
    Header1->setMinimumSectionSize(1);
    Header1->resizeSection(0, 36);
    Header1->resizeSection(1, 42);
    Header1->resizeSection(2, 35);
    Header1->setFixedHeight(Header1->fontMetrics().height() + 8);

    SessionListBox = new QListWidget(this);
    SessionListBox->setObjectName(QStringLiteral("SessionListBox"));
    SessionListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SessionListBox->setUniformItemSizes(true);
    // The header does not scroll; the slots are what the sections show.
    SessionListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SessionListBox->setItemDelegate(new SessionItemDelegate(Header1, SessionListBox));

    // OK goes through OKBtnClick so that an empty selection can keep the dialog open.
    const TButtonRow buttons = okCancelRow(this, { .onOk = [this] { OKBtnClick(); } });
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;

    auto *list = new QVBoxLayout;
    list->setSpacing(0);
    list->addWidget(Header1);
    list->addWidget(SessionListBox, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(buttons.layout);

    connect(Header1, &QHeaderView::sectionResized, this,
        [this](int section, int, int size) { Header1Sized(section, size); });
    connect(SessionListBox, &QListWidget::itemDoubleClicked, this,
        [this] { SessionListBoxDblClick(); });
}

// Always returns three parts, padding with empty ones. Further tabs stay in the last: "a", "b",
// "c", "d" joined by tabs give "a", "b" and "c", Tab, "d".
QStringList TSessionSelDlg::splitSessionLine(const QString &Line)
{
    const qsizetype first = Line.indexOf(QLatin1Char('\t'));
    if (first < 0)
        return { Line, QString(), QString() };
    const qsizetype second = Line.indexOf(QLatin1Char('\t'), first + 1);
    if (second < 0)
        return { Line.left(first), Line.mid(first + 1), QString() };
    return { Line.left(first), Line.mid(first + 1, second - first - 1), Line.mid(second + 1) };
}

int TSessionSelDlg::partLeft(int Slot, int SlotLeft, int SlotWidth, int TextWidth, int BlankWidth)
{
    if (Slot >= 2)
        return SlotLeft + BlankWidth;
    // With a slot at 50 that is 100 wide, a text of 130 starts at 50 + 100 - 130 = 20, so its last
    // 100 pixels fill the slot.
    return TextWidth >= SlotWidth ? SlotLeft + SlotWidth - TextWidth : SlotLeft;
}

void TSessionSelDlg::setSessions(const QStringList &Lines, const QList<bool> &Selected)
{
    SessionListBox->clear();
    SessionListBox->addItems(Lines);
    // A Selected list shorter than Lines is allowed: value() gives false for the missing flags.
    for (int i = 0; i < Lines.size(); ++i)
        SessionListBox->item(i)->setSelected(Selected.value(i));
    // Gives the keyboard a starting row. Without NoUpdate, making row 0 current would replace the
    // selection just set.
    if (!Lines.isEmpty())
        SessionListBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

QList<bool> TSessionSelDlg::selection() const
{
    QList<bool> selected;
    for (int i = 0; i < SessionListBox->count(); ++i)
        selected.append(SessionListBox->item(i)->isSelected());
    return selected;
}

void TSessionSelDlg::AdjustHeader()
{
    // The current time serves as sample text. It is turned into days since 30 December 1899 with
    // the time as fraction: 1 January 1900, 18:00 is 2.75.
    const QDateTime now = QDateTime::currentDateTime();
    const double days
        = QDate(1899, 12, 30).daysTo(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0;
    const int width = SessionListBox->fontMetrics().horizontalAdvance(dateTimeText(days));
    // Rounding halves to even, as the rest of the program does.
    const int section = static_cast<int>(std::nearbyint(width * 1.05));
    Header1->resizeSection(0, section);
    Header1->resizeSection(1, section);
}

int TSessionSelDlg::sectionWidth(int Section) const
{
    return Header1->sectionSize(Section);
}

void TSessionSelDlg::setSectionWidth(int Section, int Width)
{
    Header1->resizeSection(Section, Width);
}

void TSessionSelDlg::Header1Sized(int Section, int NewSize)
{
    // This resize emits sectionResized again and re-enters here with MinSectionWidth, which is no
    // longer below the limit, so the recursion ends after one step.
    if (Section < 2 && NewSize < MinSectionWidth)
        Header1->resizeSection(Section, MinSectionWidth);
    // The delegate reads the widths only while painting, so the rows must be redrawn. They are
    // drawn on the viewport, not on the list widget itself.
    SessionListBox->viewport()->update();
}

void TSessionSelDlg::OKBtnClick()
{
    // One selected line is enough; which ones are selected is left for selection() to report.
    for (int i = 0; i < SessionListBox->count(); ++i) {
        if (SessionListBox->item(i)->isSelected()) {
            done(mrOk);
            return;
        }
    }
    // Nothing is selected, so the dialog stays open without a result and the user can choose after
    // the message.
    setResult(mrNone);
    messages::information(this, windowTitle(), QString::fromLatin1(SSelectOneSession));
}

void TSessionSelDlg::SessionListBoxDblClick()
{
    // All selected lines count, not just the one clicked.
    OKBtnClick();
}
