// The message path: the message box that shows a message when no test answers it (its icon,
// caption, buttons, default and escape, its owner), the waits that end when the owner goes or
// the program quits, and the presenters a test installs.
#include "Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `act` on the message box once it waits, then returns what the message path answered.
MessageAnswer presentAndAct(const UserMessage &message, std::function<void(QMessageBox *)> act)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !act)
            return;
        // Once only: the act may leave the box open.
        std::exchange(act, nullptr)(box);
    });
    poll.start(5);
    return messages::show(message);
}

struct BoxCase
{
    const char *name;
    MessageKind kind;
    MessageButtons buttons;
    std::optional<MessageAnswer> defaultAnswer;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons shown;
    QMessageBox::StandardButton defaultButton; // NoButton: the box's own choice
    MessageAnswer escape;
};

const BoxCase boxCases[] = {
    { "plain", MessageKind::Plain, MessageButtons::Ok, std::nullopt, QMessageBox::NoIcon,
        QMessageBox::Ok, QMessageBox::NoButton, MessageAnswer::Ok },
    { "information", MessageKind::Information, MessageButtons::Ok, std::nullopt,
        QMessageBox::Information, QMessageBox::Ok, QMessageBox::NoButton, MessageAnswer::Ok },
    { "warning", MessageKind::Warning, MessageButtons::Ok, std::nullopt, QMessageBox::Warning,
        QMessageBox::Ok, QMessageBox::NoButton, MessageAnswer::Ok },
    { "error", MessageKind::Error, MessageButtons::Ok, std::nullopt, QMessageBox::Critical,
        QMessageBox::Ok, QMessageBox::NoButton, MessageAnswer::Ok },
    { "question", MessageKind::Question, MessageButtons::YesNo, std::nullopt, QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, MessageAnswer::No },
    { "question, No by default", MessageKind::Question, MessageButtons::YesNo, MessageAnswer::No,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
        MessageAnswer::No },
    { "warning question, No by default", MessageKind::Warning, MessageButtons::YesNo,
        MessageAnswer::No, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
        QMessageBox::No, MessageAnswer::No },
    { "error question", MessageKind::Error, MessageButtons::YesNo, std::nullopt,
        QMessageBox::Critical, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton,
        MessageAnswer::No },
    { "three answers, Yes by default", MessageKind::Question, MessageButtons::YesNoCancel,
        MessageAnswer::Yes, QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
        MessageAnswer::Cancel },
    { "three answers", MessageKind::Question, MessageButtons::YesNoCancel, std::nullopt,
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::NoButton, MessageAnswer::Cancel },
};

// What the box shows and what Escape answers, with an owner and without.
TEST(MessageBox, ShowsTheKindsIconCaptionButtonsAndDefaultOverItsOwner)
{
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.resize(400, 300);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    for (const BoxCase &c : boxCases) {
        for (QWidget *parent : { &owner, static_cast<QWidget *>(nullptr) }) {
            SCOPED_TRACE(std::string(c.name) + (parent ? ", owned" : ", on its own"));
            const UserMessage message { parent, c.kind, QStringLiteral("Caption"),
                QStringLiteral("Line one\nline two"), c.buttons, c.defaultAnswer };
            bool seen = false;
            const MessageAnswer answer = presentAndAct(message, [&](QMessageBox *box) {
                seen = true;
                // Checked here, answered below: a failed check must not leave the box open.
                EXPECT_EQ(box->icon(), c.icon);
                EXPECT_EQ(box->windowTitle(), QStringLiteral("Caption"));
                EXPECT_EQ(box->text(), QStringLiteral("Line one\nline two"));
                EXPECT_EQ(box->standardButtons(), c.shown);
                EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
                EXPECT_EQ(box->parentWidget(), parent);
                if (parent) {
                    ASSERT_NE(box->windowHandle(), nullptr);
                    EXPECT_EQ(box->windowHandle()->transientParent(), owner.windowHandle());
                }
                QTest::keyClick(box, Qt::Key_Escape);
            });
            EXPECT_TRUE(seen);
            EXPECT_EQ(answer, c.escape);
            EXPECT_EQ(escapeAnswer(c.buttons), c.escape);
        }
    }
}

// Under a window manager the caption shares the title bar with the frame's buttons (the
// window's icon, minimise, maximise, close): a box is at least as wide as its caption in a bold
// title font with four buttons beside it, each as wide as a line of that font is high, however
// short its text.
TEST(MessageBox, IsWideEnoughForItsCaption)
{
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    const QFontMetrics metrics(title);
    const struct
    {
        const char *caption;
        const char *text;
        MessageKind kind;
    } cases[] = {
        { "KestrovaII", "Wrong Pump Limit", MessageKind::Plain },
        { "KestrovaII", "Value too high!", MessageKind::Warning },
        { "Line properties (H2S ppm)", "Y-Min and Y-Max must be two different numbers.",
            MessageKind::Warning },
        { "Device Information", "?", MessageKind::Question },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        const QString caption = QString::fromLatin1(c.caption);
        const UserMessage message { nullptr, c.kind, caption, QString::fromLatin1(c.text),
            MessageButtons::Ok, std::nullopt };
        int width = 0;
        presentAndAct(message, [&](QMessageBox *box) {
            width = box->width();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_GE(width, metrics.horizontalAdvance(caption) + 4 * metrics.height());
    }
}

// Each button answers for itself; the box goes away with its answer.
TEST(MessageBox, AButtonGivesItsAnswerAndTheBoxGoes)
{
    const struct
    {
        MessageButtons buttons;
        QMessageBox::StandardButton press;
        MessageAnswer answer;
    } cases[] = {
        { MessageButtons::Ok, QMessageBox::Ok, MessageAnswer::Ok },
        { MessageButtons::YesNo, QMessageBox::Yes, MessageAnswer::Yes },
        { MessageButtons::YesNo, QMessageBox::No, MessageAnswer::No },
        { MessageButtons::YesNoCancel, QMessageBox::Yes, MessageAnswer::Yes },
        { MessageButtons::YesNoCancel, QMessageBox::No, MessageAnswer::No },
        { MessageButtons::YesNoCancel, QMessageBox::Cancel, MessageAnswer::Cancel },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.press));
        QPointer<QMessageBox> shown;
        const UserMessage message { nullptr, MessageKind::Question, QStringLiteral("Confirm"),
            QStringLiteral("Sure?"), c.buttons, std::nullopt };
        const MessageAnswer answer = presentAndAct(message, [&](QMessageBox *box) {
            shown = box;
            if (QAbstractButton *button = box->button(c.press))
                button->click();
            else
                box->close();
        });
        EXPECT_EQ(answer, c.answer);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
    }
}

// The owner closes while its box waits: the box goes with it and the wait ends with the
// escape answer.
TEST(MessageBox, TheOwnerGoingEndsTheWaitWithTheEscapeAnswer)
{
    for (const MessageButtons buttons :
        { MessageButtons::Ok, MessageButtons::YesNo, MessageButtons::YesNoCancel }) {
        SCOPED_TRACE(int(buttons));
        auto *owner = new QWidget;
        owner->setAttribute(Qt::WA_DeleteOnClose);
        owner->show();
        QPointer<QWidget> ownerGuard(owner);
        QPointer<QMessageBox> shown;
        const UserMessage message { owner, MessageKind::Question, QStringLiteral("Confirm"),
            QStringLiteral("Sure?"), buttons, MessageAnswer::Yes };
        const MessageAnswer answer = presentAndAct(message, [&](QMessageBox *box) {
            shown = box;
            owner->close();
        });
        EXPECT_EQ(answer, escapeAnswer(buttons));
        EXPECT_TRUE(ownerGuard.isNull());
        EXPECT_TRUE(shown.isNull());
    }
}

// The program quits while a box waits: the wait ends, with the escape answer, and so does the
// program's loop.
TEST(MessageBox, QuittingEndsTheWaitWithTheEscapeAnswer)
{
    QWidget owner;
    owner.show();
    std::optional<MessageAnswer> answer;
    QTimer::singleShot(0, &owner, [&] {
        const UserMessage message { &owner, MessageKind::Question, QStringLiteral("Confirm"),
            QStringLiteral("Sure?"), MessageButtons::YesNoCancel, MessageAnswer::Yes };
        answer = presentAndAct(message, [](QMessageBox *) { QCoreApplication::quit(); });
    });
    // A deadline of its own, so that a wait that does not end fails instead of hanging.
    QTimer::singleShot(20000, &owner, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(answer, MessageAnswer::Cancel);
}

class Recorder : public MessagePresenter
{
public:
    explicit Recorder(MessageAnswer answer)
        : m_answer(answer)
    {
    }
    MessageAnswer present(const UserMessage &message) override
    {
        texts.append(message.text);
        return m_answer;
    }
    QStringList texts;

private:
    MessageAnswer m_answer;
};

// The last presenter installed answers; when its scope ends the one before takes over again,
// even when the scopes end out of turn.
TEST(MessagePresenterScope, TheLastInstalledAnswersUntilItsScopeEnds)
{
    Recorder first(MessageAnswer::Yes);
    Recorder second(MessageAnswer::No);
    auto outer = std::make_unique<MessagePresenterScope>(&first);
    EXPECT_TRUE(messages::askYesNo(nullptr, MessageKind::Question, QString(), "a"));
    {
        MessagePresenterScope inner(&second);
        EXPECT_FALSE(messages::askYesNo(nullptr, MessageKind::Question, QString(), "b"));
        outer.reset();
        messages::error(nullptr, QString(), "c");
    }
    EXPECT_EQ(first.texts, QStringList { "a" });
    EXPECT_EQ(second.texts, (QStringList { "b", "c" }));
    EXPECT_EQ(&messagePresenter(), &messagePresenter());
    EXPECT_NE(&messagePresenter(), static_cast<MessagePresenter *>(&first));
    EXPECT_NE(&messagePresenter(), static_cast<MessagePresenter *>(&second));
}

} // namespace
