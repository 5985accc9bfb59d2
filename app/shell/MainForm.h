// KestrovaII: the multiple-document main window. Every file the program opens, from any
// source, goes through TMainForm::OpenDataFile.
#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include "MdiChild.h"

#include <optional>

class DdeServer;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;
class QToolButton;
class TFileChild;
class TMainForm;

// The main menu while a child is active: the child's menus replace every main menu of the
// same group number, the others keep their place, all ordered by group number.
QList<TMenuGroup> mergeMenuGroups(const QList<TMenuGroup> &main, const QList<TMenuGroup> &child);

class TMainForm : public QMainWindow, public MdiHost
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Opens one file in the window its extension calls for, or brings forward the data
    // window that already shows it (under any name of the file). Every failure is told to
    // the user with the file's name and the reason.
    void OpenDataFile(const QString &Name) override;
    // Changes InfoPannel only when S differs from what it shows.
    void SetInfoText(const QString &S) override;
    QString GetInfoText() const;
    // The first view of a new data window: the view button that FileOpenMode selects, tiling
    // when it is the only data window.
    void ShowNewFileChild(TFileChild *Child);
    void OpenTextWindow(const QString &Name);
    int CountFileChildren() const;

    // MdiHost: the child buttons by their role, the main window's commands.
    void BindChildButton(ChildButton Button, QAction *Action) override;
    QAction *hostAction(HostAction Action) const override;
    QWidget *hostWindow() override { return this; }

    // Ends the program as Exit does when nobody is there to answer (a signal asked for the
    // end): no question is asked and no box shown, the placement and the settings are written.
    void endUnattended();

    // Whether this program's macro service took the service name, so that later starts hand
    // their files to this window.
    bool macroServiceListening() const;

    // Whether the command line held "/mkdate"; copied into every device window.
    bool MkDate() const { return FMkDate; }

    // The arguments FormActivate works through; the program's own by default.
    void setCommandLine(const QStringList &arguments) { m_commandLine = arguments; }
    // A request handed to the own macro service once the first activation is through (the
    // client mode that found no running program).
    void setPendingMacro(const QStringList &lines) { m_pendingMacro = lines; }

    // The path an Open macro carries, or a null string when the first line holds none.
    static std::optional<QString> openMacroArgument(const QStringList &lines);
    static bool isDataFileName(const QString &name);
    // The stored placement, moved onto the first of the screens' available areas when its
    // top lies on none of them (saved on a larger or a second screen).
    static QRect PlaceOnScreen(const QRect &placed, const QList<QRect> &screens);
    // The size a new child window gets in a client area of that size.
    static QSize NewChildSize(const QSize &area);
    // Where a new child window of that size goes in the visible client area: one step below
    // and right of the last new one, or the top left when it would not lie wholly inside.
    static QPoint NewChildPlace(
        const QRect &area, const QSize &size, const std::optional<QPoint> &last, int step);

public slots:
    void SystemExecuteMacro(const QStringList &Msg);
    void ActionOpenExecute();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Binds one of the child buttons to an action of the active child: the button then shows the
    // action's state and triggers it. Action nullptr unbinds and disables the button.
    void BindToolButton(QToolButton *Button, QAction *Action);
    // The main menus with the active child's merged in, by group number.
    void MergeMenus();
    void createActions();
    void createMenus();
    void createToolBar();
    void createPanels();
    void FormCreate();
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void ShowAppHint(const QString &hint);
    void WMDropFiles(const QStringList &names);
    void ActionOptionsExecute();
    void ActionSetUpPrintExecute();
    void ActionAboutExecute();
    void ActionGroupListExecute();
    void Vt52ConnectExecute();

    void subWindowActivated(QMdiSubWindow *window);
    void fillWindowMenu();
    void updateWindowActions();
    void tileChildren(Qt::Orientation orientation);
    void arrangeIcons();
    void minimizeAll();
    void openDataWindow(const QString &name);
    QMdiSubWindow *findDataWindow(const QString &name) const;
    QMdiSubWindow *addChildWindow(QWidget *child);
    void placeNewChild(QMdiSubWindow *window);
    void showStartError(const QString &text);
    void showError(const QString &text);
    QAction *newAction(const QString &name, const QString &caption, const QString &hint, int image);
    QToolButton *newChildButton(const QString &name, const QString &caption, const QString &hint,
        int image, bool grouped, bool down);

    bool FActivated = false;
    bool FMkDate = false;
    QStringList m_commandLine;
    // A value of the wrong type met while reading the placement, told once the window stands.
    QString m_placementError;
    QStringList m_pendingMacro;
    QString m_openFolder;
    QString m_openFilter;
    QList<TMenuGroup> m_mainMenus;
    QPointer<QMdiSubWindow> m_activeChild;
    QPointer<QMdiSubWindow> m_lastNewChild;
    QList<QAction *> m_windowListActions;
    QActionGroup *m_viewGroup = nullptr;
    // The look of each child button while no child has bound it.
    QHash<QToolButton *, QAction *> m_unbound;

    // The window's parts. Each carries its member's name as object name, by which tests find
    // it; only the File menu is named "MainFileMenu", as a data window's is "FileMenu".
    QMdiArea *ClientArea = nullptr;
    DdeServer *System = nullptr;

    QToolBar *ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton8 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButtonGraph = nullptr;
    QToolButton *ToolButtonViewGraTab = nullptr;
    QToolButton *ToolButtonViewTab = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton6 = nullptr;
    QToolButton *ToolButton7 = nullptr;
    QToolButton *ToolButton14 = nullptr;

    QWidget *Panel1 = nullptr;
    QLabel *InfoPannel = nullptr;
    QLabel *StatusLine = nullptr;

    QMenu *FileMenu = nullptr;
    QMenu *DeviceMenu = nullptr;
    QMenu *OptionMenu = nullptr;
    QMenu *WindowMenu = nullptr;
    QMenu *HelpMenu = nullptr;

    QAction *ActionOpen = nullptr;
    QAction *ActionSetUpPrint = nullptr;
    QAction *ActionTerminate = nullptr;
    QAction *Vt52ReadRec = nullptr;
    QAction *Vt52Connect = nullptr;
    QAction *Vt52StartUpAction = nullptr;
    QAction *ActionConfiguration = nullptr;
    QAction *ActionGraphCnf = nullptr;
    QAction *ActionTableCnf = nullptr;
    QAction *ActionPortCnf = nullptr;
    QAction *ActionGroupList = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *WindowCascade1 = nullptr;
    QAction *WindowTileVertical1 = nullptr;
    QAction *WindowTileHorizontal1 = nullptr;
    QAction *WindowArrange1 = nullptr;
    QAction *WindowMinimizeAll1 = nullptr;
};

// The program's main window, from its creation to the end of the program.
extern TMainForm *MainForm;
