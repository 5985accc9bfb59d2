/*
 * Lets the user edit one line of text in a modal dialog and exchange it with a text file.
 * EditLoggerObjects fills the edit field, runs the dialog and copies the text back on OK alone;
 * Open replaces the field and Save writes it out while the dialog stays up. One dialog is created
 * on first use, kept in a global pointer and used again by later calls.
 */
#include "EditDlObj.h"

#include "ButtonRow.h"
#include "Datalogger.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditDlObjForm *EditDlObjForm = nullptr;

namespace {

QFileDialog *configurationDialog(QWidget *parent, QFileDialog::AcceptMode mode)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    dialog->setNameFilter(QStringLiteral("Configuration (*.txt)"));
    if (mode == QFileDialog::AcceptOpen) {
        dialog->setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog->setFileMode(QFileDialog::AnyFile);
        // Choosing an existing file raises no question in this dialog, so Save goes straight on to
        // the write.
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return dialog;
}

} // namespace

TEditDlObjForm::TEditDlObjForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("EditDlObjForm"));
    setWindowTitle(QStringLiteral("Logger Objecte Vt31"));
    setModal(true);
    Label1 = new QLabel(QStringLiteral("DL-Objecte:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(255);
    Label1->setBuddy(Edit1);
    const TButtonRow buttons = okCancelRow(this,
        { .okName = QStringLiteral("BitBtnOk"), .cancelName = QStringLiteral("BitBtnCancel") });
    BitBtnOk = buttons.OK;
    BitBtnCancel = buttons.Cancel;
    BitBtnOpen = new QPushButton(QStringLiteral("Open"), this);
    BitBtnOpen->setObjectName(QStringLiteral("BitBtnOpen"));
    BitBtnSave = new QPushButton(QStringLiteral("Save"), this);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    OpenDialog1 = configurationDialog(this, QFileDialog::AcceptOpen);
    SaveDialog1 = configurationDialog(this, QFileDialog::AcceptSave);

    connect(BitBtnOpen, &QPushButton::clicked, this, &TEditDlObjForm::BitBtnOpenClick);
    connect(BitBtnSave, &QPushButton::clicked, this, &TEditDlObjForm::BitBtnSaveClick);

    buttons.layout->insertWidget(0, BitBtnOpen);
    buttons.layout->insertWidget(1, BitBtnSave);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons.layout);
    resize(420, sizeHint().height());
    // Has to come after both file dialogs are created, because FormCreate sets their start folder
    // through the pointers.
    FormCreate();
}

void TEditDlObjForm::FormCreate()
{
    const QString folder = QCoreApplication::applicationDirPath();
    OpenDialog1->setDirectory(folder);
    SaveDialog1->setDirectory(folder);
}

QString TEditDlObjForm::objectLine() const
{
    return Edit1->text();
}

void TEditDlObjForm::setObjectLine(const QString &line)
{
    Edit1->setText(line);
}

void TEditDlObjForm::showError(const QString &text)
{
    messages::error(this, windowTitle(), text);
}

void TEditDlObjForm::BitBtnOpenClick()
{
    // An accepted dialog without a selected file is treated like a cancelled one, which also keeps
    // constFirst below from meeting an empty list.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    QString line;
    QString error;
    // The text is read into a local first, so a failed read leaves the edit field as it was.
    if (!ReadLoggerObjectFile(OpenDialog1->selectedFiles().constFirst(), line, error)) {
        showError(error);
        return;
    }
    Edit1->setText(line);
}

void TEditDlObjForm::BitBtnSaveClick()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    QString error;
    if (!WriteLoggerObjectFile(SaveDialog1->selectedFiles().constFirst(), Edit1->text(), error))
        showError(error);
}

void TEditDlObjForm::reject()
{
    // QDialog's own reject would end with 0; the callers' code for cancel is 2.
    done(2);
}

int EditLoggerObjects(QString &S)
{
    if (!EditDlObjForm)
        EditDlObjForm = new TEditDlObjForm;
    // The dialog outlives the call, so text left over from a cancelled run has to be replaced
    // before it is shown again.
    EditDlObjForm->setObjectLine(S);
    const int result = EditDlObjForm->exec();
    if (result == 1)
        S = EditDlObjForm->objectLine();
    // Folds whatever is not 1 into 2, so the caller has just two results to handle.
    return result == 1 ? 1 : 2;
}
