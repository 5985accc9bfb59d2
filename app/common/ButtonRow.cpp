/*
 * Builds a dialog's OK and Cancel buttons with a box layout around them, and hands all three to
 * the caller for placing.
 */
#include "ButtonRow.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

TButtonRow okCancelRow(QDialog *dialog, const TButtonRowOptions &options)
{
    TButtonRow row;
    // Both buttons are children of the dialog, which deletes them; the layout has no parent until
    // the caller puts it into another.
    row.OK = new QPushButton(options.ok, dialog);
    row.OK->setObjectName(options.okName);
    row.OK->setDefault(true);
    row.Cancel = new QPushButton(options.cancel, dialog);
    row.Cancel->setObjectName(options.cancelName);
    // A button that is not auto-default passes Enter on to the dialog's default button.
    if (options.enterIsOk)
        row.Cancel->setAutoDefault(false);

    if (options.column) {
        row.layout = new QVBoxLayout;
        row.layout->addWidget(row.OK);
        row.layout->addWidget(row.Cancel);
        row.layout->addStretch(1);
    } else {
        row.layout = new QHBoxLayout;
        row.layout->addStretch(1);
        row.layout->addWidget(row.OK);
        row.layout->addWidget(row.Cancel);
    }

    // A given onOk takes the place of accept() and does not run before it, so the callback itself
    // has to close the dialog.
    if (options.onOk)
        QObject::connect(row.OK, &QPushButton::clicked, dialog, options.onOk);
    else
        QObject::connect(row.OK, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(row.Cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}
