#include "EditDlObj.h"

#include "Datalogger.h"
#include "Messages.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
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
    BitBtnOk = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOk->setObjectName(QStringLiteral("BitBtnOk"));
    BitBtnOk->setDefault(true);
    BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtnOpen = new QPushButton(QStringLiteral("Open"), this);
    BitBtnOpen->setObjectName(QStringLiteral("BitBtnOpen"));
    BitBtnSave = new QPushButton(QStringLiteral("Save"), this);
    BitBtnSave->setObjectName(QStringLiteral("BitBtnSave"));
    OpenDialog1 = configurationDialog(this, QFileDialog::AcceptOpen);
    SaveDialog1 = configurationDialog(this, QFileDialog::AcceptSave);

    connect(BitBtnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(BitBtnOpen, &QPushButton::clicked, this, &TEditDlObjForm::BitBtnOpenClick);
    connect(BitBtnSave, &QPushButton::clicked, this, &TEditDlObjForm::BitBtnSaveClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnOpen);
    buttons->addWidget(BitBtnSave);
    buttons->addStretch();
    buttons->addWidget(BitBtnOk);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());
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
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    QString line;
    QString error;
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
    done(2);
}

int EditLoggerObjects(QString &S)
{
    if (!EditDlObjForm)
        EditDlObjForm = new TEditDlObjForm;
    EditDlObjForm->setObjectLine(S);
    const int result = EditDlObjForm->exec();
    if (result == 1)
        S = EditDlObjForm->objectLine();
    return result == 1 ? 1 : 2;
}
