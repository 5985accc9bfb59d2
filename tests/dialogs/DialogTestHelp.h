// Running a dialog's modal loop in a test: the answer acts once, as soon as the dialog is the
// active modal window, and a deadline ends a loop that nobody answered, so a failing test
// reports instead of hanging.
#pragma once

#include "ModalAnswerer.h"

#include <QDialog>
#include <QTimer>

#include <functional>

inline int execAnswered(
    QDialog &dialog, std::function<void(QWidget *)> answer, ModalAnswerer *answerer = nullptr)
{
    ModalAnswerer own;
    ModalAnswerer &modal = answerer ? *answerer : own;
    bool answered = false;
    modal.onDialog = [&](QWidget *window) {
        if (window == &dialog && !answered) {
            answered = true;
            answer(window);
        }
    };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &dialog, [&dialog] { dialog.done(-1); });
    deadline.start(20000);
    const int result = dialog.exec();
    modal.onDialog = nullptr;
    return result;
}
