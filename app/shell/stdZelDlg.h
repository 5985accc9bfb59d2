// KestrovaII: the question whether the data-file types shall be registered, with the box that
// switches the check off.
#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

class TstdZelDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TstdZelDlg(QWidget *parent = nullptr);

    // Places the dialog in the middle of the screen its owner window stands on (the primary
    // screen without one), now and whenever it is shown.
    void centreOnScreen();

private:
    void FormCreate();
    void fNoRegClick();

    QFrame *Bevel1 = nullptr;
    QLabel *Logo1 = nullptr;
    QLabel *fAppname = nullptr;
    QLabel *fInfo = nullptr;
    QCheckBox *fNoReg = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

extern TstdZelDlg *stdZelDlg;
