// The device window: one connected instrument, its pages, and the command engine through
// which every exchange goes. The page groups live in files of their own (Vt31General.cpp,
// Vt31Lists.cpp, Vt31Logger.cpp, Vt31Sensors.cpp, Vt31SetUp.cpp, Vt31Online.cpp); this file
// declares them all.
#pragma once

#include "CommandEngine.h"
#include "DeviceStores.h"
#include "KeyFilters.h"
#include "MdiChild.h"
#include "Messages.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMdiSubWindow;
class QProgressBar;
class QPushButton;
class QSerialPort;
class QSpinBox;
class QTabWidget;
class QTimer;
class TOnlinePage;
class TSensorPage;
class TSetUpPage;

// Shows a value in an edit field. A value wider than the field is shown whole: the field's
// length limit grows rather than cut it, so that leaving the field unchanged keeps the value.
void setField(QLineEdit *edit, const QString &text);

// The device window's messages: the program's plain box (no icon, the program's name as its
// title) unless the message is a warning or an information, which show their kind's icon and
// title. Every message of the window (its one question aside) goes through here.
void deviceMessageBox(QWidget *owner, MessageKind kind, const QString &text);

// The frame of the device window in the main window's client area: a fixed border with the
// system menu, minimise and help buttons, no maximise button.
Qt::WindowFlags deviceFrameFlags();

// The baud rates of the direct line by the speed setting; outside 0 to 14 the setting counts
// as 9 (38400).
qint32 BaudRateOf(int speedIndex);

// The busy indicator: a red circle.
class TShape : public QWidget
{
public:
    explicit TShape(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
};

class TVt52Form : public QWidget, public MdiChild
{
    Q_OBJECT

public:
    explicit TVt52Form(QWidget *parent = nullptr);
    ~TVt52Form() override;

    // The client area is fixed; the frame that holds the window sizes itself from this, not
    // from what the pages' layouts would like.
    QSize sizeHint() const override { return size(); }

    // MdiChild: the Device menu (group 1) while the window is active. The main window's close
    // ends a running wait first.
    QList<TMenuGroup> mergedMenus() const override;
    bool canClose() override;

    // Every exchange with the instrument. 255: cancelled or failed (reported; the window is
    // closing); callers stop their sequence on it.
    int ExecuteCommand(const TFrameRec &Req);
    TCommandEngine *engine() const { return m_engine; }

    // A hand-started action starts only when no command runs: at once when the line is idle,
    // else once the running command (or the login) has returned, from the event loop. Never
    // from inside another command's wait, where it could only wait for itself.
    void runWhenIdle(const std::function<void()> &action);
    // The main window's read-datalogger command for a window that exists: runs once the line
    // is idle (after a running login).
    void requestReadOut();
    // A command runs (Shape1 shown).
    bool commandRunning() const;
    // The window is closing: nothing more may be sent.
    bool closing() const { return m_closing; }

    // The main window's device commands for a window it has just opened: log in, log in and
    // read the datalogger, or set the instrument to its defaults (asked for beforehand).
    void login();
    void loginAndReadOut();
    void startUpDefaults();

    // Written by the main window before the login: show the sensors' production dates.
    bool ShowProdDate = false;
    // The login or the start-up defaults run: page changes are refused.
    bool Busy = false;

    // The datalogger blocks (object 21) and the end mark.
    TFrameArray DlData;
    bool DlEnd = false;

protected:
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Vt31.cpp: the window, the engine's hooks, the login.
    void FormCreate();
    void createPages();
    void createActions();
    void FormClose();
    void FormDestroy();
    void PageControl1Change(int index);
    void Timer1Timer();
    void ApdComPort1TriggerAvail();
    void LoginActionExecute(QAction *Sender);
    bool openConnection();
    void closeWindow();
    void showMessage(const QString &text, MessageKind kind = MessageKind::Plain);
    void gaugeStep();
    void setProgress(const QString &label, int maximum);
    void runIdleActions();
    // The window has gone or is closing. Static: the window may be gone when it is asked.
    static bool stopped(const QPointer<TVt52Form> &self);

    // Vt31General.cpp: the General and Time pages.
    void createGeneralPage();
    void createTimePage();
    void ShowDeviceInfo();
    void ShowTime(const TFrameRec &reply, double rxTime);
    void GetTimeActionExecute();
    void SetTimeActionExecute();
    void SetServiceDateExecute();
    // Whatever enters the edit (typed, pasted, dropped) passes its keyboard filter, up to
    // maxLength characters.
    void installUserKeyFilter(QLineEdit *edit, int maxLength);
    void installSerialKeyFilter(QLineEdit *edit, int maxLength);

    // Vt31Lists.cpp: the user and location lists.
    void createUserPage();
    int GetLocPidActionExecute();
    void ShowListEntries(const TFrameRec &reply);
    void DvLocationComboChange();
    void SetPidLocActionExecute();
    void ActionEdLocationExecute(QAction *Sender);
    void showSetUpName(int code, const QString &name);

    // Vt31Logger.cpp: the datalogger page.
    void createRecorderPage();
    int GetRecOptActionExecute();
    void ShowRecOpt();
    void GetRecDataActionExecute();
    void DLValueModeRadioClick();
    void SetRecOptActionExecute();
    void RecClrActionExecute();
    void RecEnableActionExecute(QAction *Sender);
    void EditLogObjActionExecute();
    int readRecOpt();
    void showInformation(const QString &text);

    // Vt31Sensors.cpp: the sensor page.
    void createSensorPage();
    int ActionGetSenInfExecute();
    int ActionGetAlarmInfExecute();
    void AddSensorListEntry(int Index);
    void ShowSensorDetails(const TFrameRec *Rec);
    void ListBox1Click();
    void EditEc0Al1ValExit(QLineEdit *edit);
    void Button8Click();
    void SensorSheetEntered();

    // Vt31SetUp.cpp: the set-up and keys pages, the start-up defaults.
    void createSetUpPage();
    void createKeyPage();
    void ShowSetUp();
    void LanguageClick();
    void ActionStartUp2Execute();
    void ActionStartUpExecute();
    void KeyLActionExecute(QAction *Sender);
    void KeySheetMouseMove(Qt::KeyboardModifiers Shift);
    void KeySheetEntered();

    // Vt31Online.cpp: the online page.
    void createOnlinePage();
    void ActionReadOnlineExecute();

    // Every good reply, after the engine stored it.
    void replyDispatched(const TFrameRec &reply);

    // The widgets are the window's own: the main window goes through the commands above, and
    // each part a user works has an object name, by which the tests find it.
    // Actions (Vt52ActionList).
    QAction *LoginAction = nullptr;
    QAction *LoginDlReadAction = nullptr;
    QAction *GetTimeAction = nullptr;
    QAction *SetTimeAction = nullptr;
    QAction *SetServiceDate = nullptr;
    QAction *GetRecOptAction = nullptr;
    QAction *GetRecDataAction = nullptr;
    QAction *GetLocPidAction = nullptr;
    QAction *SetPidLocAction = nullptr;
    QAction *ActionEdUser = nullptr;
    QAction *ActionEdLocation = nullptr;
    QAction *RecEnableAction = nullptr;
    QAction *RecDisableAction = nullptr;
    QAction *EditLogObjAction = nullptr;
    QAction *KeyOffAction = nullptr;
    QAction *ActionGetSenInf = nullptr;
    QAction *ActionGetAlarmInf = nullptr;
    QAction *ActionReadOnline = nullptr;
    QAction *ActionStartUp = nullptr;
    QAction *ActionStartUp2 = nullptr;
    QAction *KeyLAction = nullptr;
    QAction *KeyMAction = nullptr;
    QAction *KeyRAction = nullptr;
    QAction *KeyAutoCallAction = nullptr;

    TCommandEngine *m_engine = nullptr;
    QSerialPort *ApdComPort1 = nullptr;
    QTimer *Timer1 = nullptr;
    int m_timerTag = 0;
    bool m_closing = false;
    bool m_destroyed = false;
    bool m_loginRunning = false;
    QList<std::function<void()>> m_idleActions;
    bool m_idleQueued = false;
    // The login has ended: the actions that need what it read may run.
    bool m_loggedIn = false;

    QTabWidget *PageControl1 = nullptr;
    QWidget *GeneralSheet = nullptr;
    QWidget *RecorderSheet = nullptr;
    QWidget *UserSheet = nullptr;
    QWidget *TimeDateSheet = nullptr;
    QWidget *KeySheet = nullptr;
    QWidget *SheetOnline = nullptr;
    QWidget *SheetEC0 = nullptr;
    QWidget *SheetSetUp = nullptr;
    QWidget *ProgressPanel = nullptr;
    QProgressBar *BAr = nullptr;
    QLabel *ProgressLabel = nullptr;
    QWidget *KeyPanel = nullptr;
    TShape *Shape1 = nullptr;
    QMenu *Vt529Mnu = nullptr;

    // General page.
    QLabel *DvId = nullptr;
    QLabel *DvVersion = nullptr;
    QLineEdit *DVSerialNo = nullptr;
    QDateEdit *DvNextService = nullptr;
    QLineEdit *DvLicence = nullptr;
    QPushButton *SetServiceButton = nullptr;
    // Time page.
    QLabel *DevTime = nullptr;
    QLabel *PcTime = nullptr;
    QPushButton *SetTimeButton = nullptr;
    // User page.
    QComboBox *DvUserComBo = nullptr;
    QComboBox *DvLocationCombo = nullptr;
    // Datalogger page.
    QAction *SetRecOptAction = nullptr;
    QAction *RecClrAction = nullptr;
    QSpinBox *DlTimeMin = nullptr;
    QSpinBox *DltimeSec = nullptr;
    QGroupBox *DLValueModeRadio = nullptr;
    QGroupBox *DLMemoryModeRadio = nullptr;
    QButtonGroup *m_valueModes = nullptr;
    QButtonGroup *m_memoryModes = nullptr;
    QProgressBar *DlUsedBar = nullptr;
    QPushButton *RecSetButton = nullptr;
    QPushButton *RecClrButton = nullptr;
    // Set-up page (the fields the device information and the list replies fill).
    QLineEdit *DvLicence1 = nullptr;
    QCheckBox *CheckBoxVib = nullptr;
    QLineEdit *DvUser = nullptr;
    QLineEdit *DvLocation = nullptr;
    TSetUpPage *m_setUpPage = nullptr;
    // The Keys page's press state: 0 before the first choice (a short press), 1 short, 2 long.
    int m_keyPressTag = 0;
    // Sensor page, and the limit set being edited.
    TSensorPage *m_sensorPage = nullptr;
    quint8 CurrentLimits[19] = {};
    // Online page, and how many bytes of the last online reply the instrument sent.
    TOnlinePage *m_onlinePage = nullptr;
    int m_onlineValid = 0;
};
