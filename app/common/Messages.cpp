#include "Messages.h"

#include "ScreenCentre.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QMessageBox::StandardButtons buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton buttonOf(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Ok:
        break;
    }
    return QMessageBox::Ok;
}

std::optional<MessageAnswer> answerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        return std::nullopt;
    }
}

// The width a window needs for its caption to show whole in the window manager's title bar,
// beside the frame's buttons.
int captionWidth(const QString &caption, const QStyle *style)
{
    // Window managers draw the caption in bold, in the title font or a font of its size; the
    // frame's buttons (the window's icon, minimise, maximise, close) are about as wide as the
    // title bar is high, and the caption keeps some room on each side.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int barHeight = std::max(metrics.height() + metrics.height() / 2,
        style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0);
    constexpr int FrameButtons = 4;
    return metrics.horizontalAdvance(caption) + FrameButtons * barHeight
        + 2 * metrics.averageCharWidth();
}

// Keeps the box at least as wide as its caption needs, whatever size the box chooses for its
// text: the layout's minimum holds through every later resizing of the box.
void keepCaptionWhole(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const int width = captionWidth(box.windowTitle(), box.style());
    const QMargins margins = grid->contentsMargins();
    grid->addItem(new QSpacerItem(width - margins.left() - margins.right(), 0, QSizePolicy::Minimum,
                      QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
}

class BoxPresenter : public MessagePresenter
{
public:
    MessageAnswer present(const UserMessage &message) override
    {
        // On the heap, a child of its owner: the owner may close, and take the box with it,
        // while the box waits.
        auto *box = new QMessageBox(messageBoxIcon(message.kind), message.caption, message.text,
            buttonsOf(message.buttons), message.owner);
        box->setAttribute(Qt::WA_DeleteOnClose);
        if (message.defaultAnswer)
            box->setDefaultButton(buttonOf(*message.defaultAnswer));
        keepCaptionWhole(*box);
        if (message.centred)
            centreOnScreen(box);
        std::optional<MessageAnswer> answer;
        QObject::connect(
            box, &QMessageBox::buttonClicked, box, [box, &answer](QAbstractButton *button) {
                answer = answerOf(box->standardButton(button));
            });
        // Returns when a button is pressed, the box is closed, its owner goes or the
        // program quits; only the first gives an answer.
        box->exec();
        return answer.value_or(escapeAnswer(message.buttons));
    }
};

// The installed presenters, the last one in charge.
std::vector<MessagePresenter *> g_presenters;
bool g_unattended = false;

MessagePresenter &boxPresenter()
{
    static BoxPresenter boxes;
    return boxes;
}

} // namespace

QMessageBox::Icon messageBoxIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

MessageAnswer escapeAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::YesNoCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

MessagePresenter &messagePresenter()
{
    return g_presenters.empty() ? boxPresenter() : *g_presenters.back();
}

MessagePresenterScope::MessagePresenterScope(MessagePresenter *presenter)
{
    g_presenters.push_back(presenter ? presenter : &boxPresenter());
    m_index = g_presenters.size() - 1;
}

MessagePresenterScope::~MessagePresenterScope()
{
    // A scope that ends before one installed after it leaves that one in charge.
    g_presenters[m_index] = nullptr;
    while (!g_presenters.empty() && !g_presenters.back())
        g_presenters.pop_back();
}

void setUnattendedEnd(bool on)
{
    g_unattended = on;
}

bool unattendedEnd()
{
    return g_unattended;
}

namespace messages {

QString errorCaption()
{
    return QStringLiteral("Error");
}

MessageAnswer show(const UserMessage &message)
{
    if (g_unattended) {
        // A box would wait for ever: what it had to say is kept in the error output.
        QString line = message.caption + QStringLiteral(": ") + message.text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        return escapeAnswer(message.buttons);
    }
    return messagePresenter().present(message);
}

namespace {

    void tell(QWidget *owner, MessageKind kind, const QString &caption, const QString &text)
    {
        show({ owner, kind, caption, text, MessageButtons::Ok, std::nullopt });
    }

} // namespace

void plain(QWidget *owner, const QString &caption, const QString &text)
{
    tell(owner, MessageKind::Plain, caption, text);
}

void information(QWidget *owner, const QString &caption, const QString &text)
{
    tell(owner, MessageKind::Information, caption, text);
}

void warning(QWidget *owner, const QString &caption, const QString &text)
{
    tell(owner, MessageKind::Warning, caption, text);
}

void error(QWidget *owner, const QString &caption, const QString &text)
{
    tell(owner, MessageKind::Error, caption, text);
}

bool askYesNo(QWidget *owner, MessageKind kind, const QString &caption, const QString &text,
    std::optional<MessageAnswer> defaultAnswer)
{
    return show({ owner, kind, caption, text, MessageButtons::YesNo, defaultAnswer })
        == MessageAnswer::Yes;
}

MessageAnswer askYesNoCancel(QWidget *owner, const QString &caption, const QString &text,
    std::optional<MessageAnswer> defaultAnswer)
{
    return show({ owner, MessageKind::Question, caption, text, MessageButtons::YesNoCancel,
        defaultAnswer });
}

} // namespace messages
