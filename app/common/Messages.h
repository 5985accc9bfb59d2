// The one way a message or a question reaches the user. Windows and dialogs describe what to
// say in a UserMessage and hand it to the installed presenter; the program's presenter shows a
// message box, a test installs one that records the message and answers it.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

// The look of the box: its icon.
enum class MessageKind { Plain, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

struct UserMessage
{
    // The window the box belongs to (kept above it, centred over it); none for a box of its own.
    QPointer<QWidget> owner;
    MessageKind kind = MessageKind::Plain;
    QString caption;
    QString text;
    MessageButtons buttons = MessageButtons::Ok;
    // The button Enter presses; none leaves the choice to the box.
    std::optional<MessageAnswer> defaultAnswer;
    // In the middle of the screen rather than over the owner (at start-up, before the owner
    // has a place of its own).
    bool centred = false;
};

// The answer of Escape, of the box's close button, and of a wait that ends without an answer
// (the owner went, the program quits): Cancel when offered, else No, else Ok.
MessageAnswer escapeAnswer(MessageButtons buttons);

// The icon a message box shows for the kind.
QMessageBox::Icon messageBoxIcon(MessageKind kind);

class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // Shows the message and waits for its answer. The owner may go while it waits: the wait
    // then ends with escapeAnswer().
    virtual MessageAnswer present(const UserMessage &message) = 0;
};

// The presenter every message goes to: the one installed, else the message box presenter.
MessagePresenter &messagePresenter();

// Puts `presenter` (nullptr: the message box presenter) in charge for as long as the scope
// lives; the one before it takes over again at its end. Scopes nest, and one that ends out of
// turn leaves the later ones in charge.
class MessagePresenterScope
{
public:
    explicit MessagePresenterScope(MessagePresenter *presenter);
    ~MessagePresenterScope();
    MessagePresenterScope(const MessagePresenterScope &) = delete;
    MessagePresenterScope &operator=(const MessagePresenterScope &) = delete;

private:
    size_t m_index;
};

// The program ends with nobody at the screen to answer (a signal asked it to end): from then
// on no message reaches a presenter. Each goes to the error output and gets escapeAnswer(); a
// window that would ask before closing decides for itself, keeping what is on disk.
void setUnattendedEnd(bool on);
bool unattendedEnd();

// The usual messages, through the installed presenter.
namespace messages {

// The caption of every error box of the program, whoever shows it.
QString errorCaption();

MessageAnswer show(const UserMessage &message);
void plain(QWidget *owner, const QString &caption, const QString &text);
void information(QWidget *owner, const QString &caption, const QString &text);
void warning(QWidget *owner, const QString &caption, const QString &text);
void error(QWidget *owner, const QString &caption, const QString &text);
// True on Yes only.
bool askYesNo(QWidget *owner, MessageKind kind, const QString &caption, const QString &text,
    std::optional<MessageAnswer> defaultAnswer = std::nullopt);
MessageAnswer askYesNoCancel(QWidget *owner, const QString &caption, const QString &text,
    std::optional<MessageAnswer> defaultAnswer = std::nullopt);

} // namespace messages
