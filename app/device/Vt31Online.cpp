// The Online page: the instrument's current readings, one line per measuring channel, drawn
// in the columns of a header in the text style that their alarms and states call for.
#include "Vt31.h"

#include "Vt31Records.h"
#include "Vt31linkHead.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Row height in pixels that sizeHint gives for each line, whatever the font.
constexpr int OnlineItemHeight = 16;
// Column index that holds in the header and in the split line alike; this column alone is
// right-aligned.
constexpr int ValueSection = 1;

// Draws one online line in the columns of the header.
class OnlineLineDelegate : public QStyledItemDelegate
{
public:
    // The list becomes the delegate's Qt parent and so deletes it. The header is only pointed to
    // and must stay alive as long as lines are painted.
    OnlineLineDelegate(QHeaderView *header, QListWidget *list)
        : QStyledItemDelegate(list)
        , m_header(header)
        , m_list(list)
    {
    }

    // A line spans the whole list, like the rows of the header above it.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The width is the viewport's at the moment of layout, so a layout made before the page
        // has its real size gives a wrong width.
        return { m_list->viewport()->width(), OnlineItemHeight };
    }

    // Splits the item's text into one part per header section, picks a single style for the whole
    // line from parts 3 and 4 (Alarm and State), then draws part by part at the header's current
    // positions.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const int sections = m_header->count();
        // The loop below indexes parts[i] for each section, so the split has to return at least
        // that many parts; value() would accept a shorter list, the index operator does not.
        const QStringList parts = splitOnlineLine(index.data().toString(), sections);
        const int style = onlineStyle(parts.value(3), parts.value(4));
        QFont font = option.font;
        QColor color;
        SetFontForStyle(font, color, style);
        const bool selected = option.state & QStyle::State_Selected;
        const QBrush brush = option.palette.brush(selected ? QPalette::Highlight : QPalette::Base);

        // The view uses the same painter for the next lines, so font, pen and clip must be put
        // back afterwards.
        painter->save();
        painter->setFont(font);
        painter->setPen(color);
        const QFontMetrics metrics(font);
        for (int i = 0; i < sections; ++i) {
            const int left = m_header->sectionViewportPosition(i);
            const QRect cell(
                left, option.rect.top(), m_header->sectionSize(i), option.rect.height());
            painter->fillRect(cell, brush);
            // For a value cell from 60 to 109, a text that measures 40 with the extra digit starts
            // at 110 - 40 = 70. One that measures 65 would start at 45 and is held at 60, so its
            // beginning stays readable and its end is cut.
            int x = cell.left();
            if (i == ValueSection) {
                // Right-aligned, with one digit's room kept free at the right.
                x = std::max(cell.left(),
                    cell.right() + 1 - metrics.horizontalAdvance(parts[i] + QLatin1Char('8')));
            }
            painter->setClipRect(cell);
            painter->drawText(QRect(x, cell.top(), cell.right() + 1 - x, cell.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
        }
        painter->restore();
    }

private:
    QHeaderView *m_header;
    QListWidget *m_list;
};

} // namespace

// The controls of the Online page.
class TOnlinePage : public QObject
{
public:
    explicit TOnlinePage(QObject *parent)
        : QObject(parent)
    {
    }

    // Null until createOnlinePage fills them; the widgets are children of SheetOnline, not of this
    // object.
    QHeaderView *HeaderControlOnlD = nullptr;
    QListWidget *ListBoxOnlD = nullptr;
    QPushButton *Button6 = nullptr;
};

// Stacks header, list and key button on SheetOnline. KeyMAction must already exist, as the button
// takes its text and state from it.
void TVt52Form::createOnlinePage()
{
    auto *p = new TOnlinePage(this);
    m_onlinePage = p;
    auto *layout = new QVBoxLayout(SheetOnline);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);

    // A model without rows, there only to supply captions and alignments. The header does not take
    // ownership of it, so the page object is its parent.
    auto *columns = new QStandardItemModel(0, 5, p);
    const char *captions[] = { "Time", "Value", "Gas", "Alarm", "State" };
    for (int i = 0; i < 5; ++i) {
        columns->setHeaderData(i, Qt::Horizontal, QLatin1String(captions[i]));
        columns->setHeaderData(i, Qt::Horizontal,
            QVariant::fromValue(
                Qt::Alignment((i < 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter)),
            Qt::TextAlignmentRole);
    }
    p->HeaderControlOnlD = new QHeaderView(Qt::Horizontal, SheetOnline);
    p->HeaderControlOnlD->setObjectName(QStringLiteral("HeaderControlOnlD"));
    p->HeaderControlOnlD->setModel(columns);
    p->HeaderControlOnlD->setSectionsClickable(false);
    p->HeaderControlOnlD->setMinimumSectionSize(5);
    p->HeaderControlOnlD->setStretchLastSection(false);
    p->HeaderControlOnlD->setSectionResizeMode(QHeaderView::Interactive);
    p->HeaderControlOnlD->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const QFontMetrics metrics(font());
    // Widths come from sample texts in the form's font, so they follow the font size; only the
    // Value column has a fixed width.
    p->HeaderControlOnlD->resizeSection(0, metrics.horizontalAdvance(QStringLiteral("88:88:88 ")));
    p->HeaderControlOnlD->resizeSection(1, 50);
    p->HeaderControlOnlD->resizeSection(2, 15 * metrics.horizontalAdvance(QLatin1Char('W')));
    p->HeaderControlOnlD->resizeSection(
        3, metrics.horizontalAdvance(QStringLiteral("AL1 AL2 AL3 FLT ")));
    p->HeaderControlOnlD->resizeSection(4, 10 * metrics.horizontalAdvance(QLatin1Char('W')));
    layout->addWidget(p->HeaderControlOnlD);

    p->ListBoxOnlD = new QListWidget(SheetOnline);
    p->ListBoxOnlD->setObjectName(QStringLiteral("ListBoxOnlD"));
    p->ListBoxOnlD->setFrameShape(QFrame::NoFrame);
    p->ListBoxOnlD->setUniformItemSizes(true);
    // The delegate places cells by the header's positions alone, so scrolling the list sideways
    // would not move them.
    p->ListBoxOnlD->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    p->ListBoxOnlD->setItemDelegate(new OnlineLineDelegate(p->HeaderControlOnlD, p->ListBoxOnlD));
    layout->addWidget(p->ListBoxOnlD, 1);
    // A moved divider moves the columns of every line.
    connect(p->HeaderControlOnlD, &QHeaderView::sectionResized, p->ListBoxOnlD->viewport(),
        qOverload<>(&QWidget::update));

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 0);
    p->Button6 = new QPushButton(KeyMAction->text(), SheetOnline);
    p->Button6->setObjectName(QStringLiteral("Button6"));
    p->Button6->setEnabled(KeyMAction->isEnabled());
    // The button is no view of the action, so its text and enabled state are copied at each
    // change.
    connect(KeyMAction, &QAction::changed, p->Button6, [b = p->Button6, a = KeyMAction] {
        b->setText(a->text());
        b->setEnabled(a->isEnabled());
    });
    connect(p->Button6, &QPushButton::clicked, KeyMAction, &QAction::trigger);
    bottom->addStretch(1);
    bottom->addWidget(p->Button6);
    layout->addLayout(bottom);
}

// Requests object 30 and refills the list from the reply. A cancelled read returns early, with the
// old lines still listed and both actions still disabled.
void TVt52Form::ActionReadOnlineExecute()
{
    KeyMAction->setEnabled(false);
    ActionReadOnline->setEnabled(false);
    QPointer<TVt52Form> self(this);
    // Only what this reading's reply brings is shown.
    m_onlineValid = 0;
    TFrameRec rec {};
    ReadObject(&rec, 30);
    // The window may be gone when the command returns, so this check comes before any member is
    // used again.
    if (ExecuteCommand(rec) == TCommandEngine::Cancelled || stopped(self))
        return;

    // The low four bits of byte 15, so 0x25 gives 5; 0 as long as object 1 has not been read.
    const quint16 language = DeviceObjects.contains(0) ? DeviceObjects[0].Data[15] & 0x0F : 0;
    const OnlineReading reading = onlineLines(OnlineData, m_onlineValid, language);
    QListWidget *list = m_onlinePage->ListBoxOnlD;
    // Clearing and refilling would otherwise be able to show as flicker.
    list->setUpdatesEnabled(false);
    list->clear();
    list->addItems(reading.lines);
    // Laid out now: lines sized while the page was hidden would not be drawn.
    list->doItemsLayout();
    list->setUpdatesEnabled(true);

    ActionReadOnline->setEnabled(true);
    m_keyPressTag = 1;
    // Button6 follows through the action's changed signal.
    KeyMAction->setEnabled(reading.makerKey);
}
