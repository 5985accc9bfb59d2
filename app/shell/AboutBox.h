// The about box: product, version and rights line, with buttons to the maker's web page and
// to a support mail.
#pragma once

#include <QDialog>
#include <QLocale>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    QString webTarget() const { return WebTarget; }
    QString mailTarget() const { return MailTarget; }
    // The link the Mail button opens.
    QString mailLink() const;

    // The endpoint pair for a Windows locale identifier: 1033 the first, 2055 and 4108 the
    // second, every other the third.
    static int endpointPairFor(int localeId);
    // The Windows locale identifier of a locale (1033 for en_US, 2055 de_CH, 4108 fr_CH, ...).
    static int windowsLocaleId(const QLocale &locale);

    void IEBtnClick();
    void MailBtnClick();
    // Hands a link to the desktop; when nothing there can open it, the user is told so.
    bool OpenLink(const QString &link);

protected:
    // Esc clicks the Internet button, the dialog's cancel button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();

    // The widgets are the box's own; each has an object name, by which the tests find it.
    QLabel *PicDevice = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *Version = nullptr;
    QLabel *Copyright = nullptr;
    QPushButton *IEBtn = nullptr;
    QPushButton *MailBtn = nullptr;
    QPushButton *OKButton = nullptr;

    QString WebTarget;
    QString MailTarget;
};

extern TAboutBox *AboutBox;
