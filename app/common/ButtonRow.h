#pragma once
// The OK/Cancel row of the dialogs: OK, the default button, and Cancel at the row's end, each
// closing the dialog through its accept() and reject(), so that a dialog's own results (and
// its own Esc) stay what they are.
#include <QString>

#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;

struct TButtonRowOptions
{
    QString ok = QStringLiteral("OK");
    QString cancel = QStringLiteral("Cancel");
    QString okName = QStringLiteral("OKBtn");
    QString cancelName = QStringLiteral("CancelBtn");
    // Enter presses OK even while Cancel has the focus.
    bool enterIsOk = false;
    // One above the other at the top of a column, for a row of buttons on the dialog's right.
    bool column = false;
    // What OK does when it checks or keeps something before it closes; empty: accept().
    std::function<void()> onOk = {};
};

struct TButtonRow
{
    QPushButton *OK = nullptr;
    QPushButton *Cancel = nullptr;
    // Stretch, OK, Cancel (in a column: OK, Cancel, stretch); a dialog's own buttons go after
    // Cancel, or before the stretch at index 0. Not yet in the dialog's layout.
    QBoxLayout *layout = nullptr;
};

// Creates the two buttons in the dialog at this point of its tab order.
TButtonRow okCancelRow(QDialog *dialog, const TButtonRowOptions &options = {});
