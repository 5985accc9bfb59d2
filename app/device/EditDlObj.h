// The logger-object dialog: the twelve objects the instrument records, as one line of
// numbers, which can also be loaded from and saved to a small configuration file.
#pragma once

#include <QDialog>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;

class TEditDlObjForm : public QDialog
{
public:
    explicit TEditDlObjForm(QWidget *parent = nullptr);

    // The line of logger objects in the edit field.
    QString objectLine() const;
    void setObjectLine(const QString &line);

    void BitBtnOpenClick();
    void BitBtnSaveClick();
    // Esc and the close box cancel (modal result 2).
    void reject() override;

private:
    void FormCreate();
    void showError(const QString &text);

    // The widgets are the dialog's own: callers go through the line above, and each part a
    // user works has an object name, by which the tests find it.
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtnOk = nullptr;
    QPushButton *BitBtnCancel = nullptr;
    QPushButton *BitBtnOpen = nullptr;
    QPushButton *BitBtnSave = nullptr;
    QFileDialog *OpenDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;
};

extern TEditDlObjForm *EditDlObjForm;

// Shows the dialog with S in its edit field; on OK (modal result 1) S becomes the edited
// text. Returns the modal result: 1 OK, 2 cancel.
int EditLoggerObjects(QString &S);
