// The device information dialog: the instrument's identity on the first page, each sensor's
// measuring range and alarm limits on the second, its type, serial number and dates on the
// third. It only shows; nothing is read back.
#pragma once

#include "ModalResult.h"

#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TDlgInfo : public TModalDialog
{
    Q_OBJECT
public:
    // Lines per sensor in the value lines, in the order the device writes them.
    static constexpr int LinesPerSensor = 14;
    // The text a sensor gives for a limit or date it does not have.
    static constexpr char DisabledText[] = "disable";

    explicit TDlgInfo(QWidget *parent = nullptr);

    // Device ID, user, serial number, version and language name, shown in upper case.
    void setDeviceTexts(const QStringList &Texts);
    QString deviceText(int Index) const;
    // The sensor names go into both channel lists; Values holds their lines.
    void SetInfo(const QStringList &Names, const QStringList &Values);
    // Writes the lines of sensor Index into the fields, hiding the limits and the date the
    // sensor does not have. Without its lines every field is empty.
    void ShowChannel(int Index);
    void setCurrentPage(int Page);
    int currentPage() const;

    void ChnSelectBox1Click();
    void ChnSelectBox2Click();
    void TabbedNotebook1Enter();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *addField(QWidget *page, class QGridLayout *grid, const QString &caption,
        const char *name, QLabel **label = nullptr, const char *labelName = nullptr);
    // Makes the field wide enough to show each of the texts whole.
    static void fitText(QLineEdit *field, const QStringList &texts);
    static void showText(QLineEdit *field, const QString &text);

    QStringList ValueLines;
    QTabWidget *TabbedNotebook1 = nullptr;
    QLineEdit *Edit[5] = {};
    QListWidget *ChnSelectBox1 = nullptr;
    QListWidget *ChnSelectBox2 = nullptr;
    // Fields by the number of their line in a sensor's 14 lines.
    QLineEdit *m_lineField[LinesPerSensor] = {};
    // Label of each field that hides with it, by line number.
    QLabel *m_lineLabel[LinesPerSensor] = {};
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

extern TDlgInfo *DlgInfo;
