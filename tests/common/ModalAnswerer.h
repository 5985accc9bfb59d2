// Answers the modal windows that come up during a test, as a user would, so the real dialog
// code runs: a message box is read and answered with the next of `answers` (OK, or its first
// button, when none is queued); any other dialog goes to onDialog.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalAnswerer
{
public:
    ModalAnswerer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }
    QStringList messages;
    // How each message box looked: its title and its icon.
    QStringList titles;
    QList<QMessageBox::Icon> icons;
    QList<QMessageBox::StandardButton> answers;
    std::function<void(QWidget *)> onDialog;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages.append(box->text());
            titles.append(box->windowTitle());
            icons.append(box->icon());
            QAbstractButton *button = box->button(
                answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst());
            (button ? button : box->buttons().value(0))->click();
        } else if (onDialog) {
            onDialog(modal);
        }
    }
    QTimer m_timer;
};
