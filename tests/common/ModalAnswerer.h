// Answers what the program asks during a test, as a user would. While it lives, every message
// and question of the message path comes here: it is recorded and answered with the next of
// `answers` (OK, or else Yes, when none is queued or the message has no such button). A
// message box of an outside library is read and answered alike; any other modal dialog that
// comes up goes to onDialog, so the real dialog code runs.
#pragma once

#include "Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalAnswerer : public MessagePresenter
{
public:
    ModalAnswerer()
        : m_scope(this)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    // What each message said, its caption, the icon of its box and its owner.
    QStringList messages;
    QStringList titles;
    QList<QMessageBox::Icon> icons;
    QList<QPointer<QWidget>> owners;
    QList<QMessageBox::StandardButton> answers;
    std::function<void(QWidget *)> onDialog;
    // Called with each message as it comes, before it is answered.
    std::function<void(const UserMessage &)> onMessage;

    MessageAnswer present(const UserMessage &message) override
    {
        messages.append(message.text);
        titles.append(message.caption);
        icons.append(messageBoxIcon(message.kind));
        owners.append(message.owner);
        if (onMessage)
            onMessage(message);
        const QMessageBox::StandardButton wanted
            = answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
        const bool ok = message.buttons == MessageButtons::Ok;
        const bool cancel = message.buttons == MessageButtons::YesNoCancel;
        switch (wanted) {
        case QMessageBox::Yes:
            return ok ? MessageAnswer::Ok : MessageAnswer::Yes;
        case QMessageBox::No:
            return ok ? MessageAnswer::Ok : MessageAnswer::No;
        case QMessageBox::Cancel:
            return cancel ? MessageAnswer::Cancel : (ok ? MessageAnswer::Ok : MessageAnswer::Yes);
        default:
            return ok ? MessageAnswer::Ok : MessageAnswer::Yes;
        }
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The outside user-group library shows boxes of its own.
            messages.append(box->text());
            titles.append(box->windowTitle());
            icons.append(box->icon());
            owners.append(box->parentWidget());
            QAbstractButton *button
                = box->button(answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst());
            (button ? button : box->buttons().value(0))->click();
        } else if (onDialog) {
            onDialog(modal);
        }
    }
    MessagePresenterScope m_scope;
    QTimer m_timer;
};
