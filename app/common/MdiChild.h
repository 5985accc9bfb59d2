// What a window inside the main window and the main window itself ask of each other. The
// windows below the main window know it only through MdiHost.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// A top-level menu and its merge group number.
struct TMenuGroup
{
    int GroupIndex = 0;
    QPointer<QMenu> Menu;
};

// What a child window may ask of the main window.
class MdiHost
{
public:
    // The main window's buttons that the active child binds to its own actions.
    enum class ChildButton { Save, Print, Graph, GraphTable, Table };
    // The main window's own commands that a child's menus carry.
    enum class HostAction { Open, PrinterSetup, Exit, GraphOptions, TableOptions };

    // Opens one file in the window its extension calls for; failures are told to the user.
    virtual void OpenDataFile(const QString &Name) = 0;
    // Binds a button to an action of the active child: the button then shows the action's
    // state and triggers it. Action nullptr unbinds and disables the button.
    virtual void BindChildButton(ChildButton Button, QAction *Action) = 0;
    // The status text of the main window.
    virtual void SetInfoText(const QString &S) = 0;
    virtual QAction *hostAction(HostAction Action) const = 0;
    // The main window itself: the owner of messages that outlast a child.
    virtual QWidget *hostWindow() = 0;

protected:
    ~MdiHost() = default;
};

// The main window of the program while there is one (set by start-up), else nullptr.
MdiHost *programHost();
void setProgramHost(MdiHost *host);

// What a child window (the widget inside its QMdiSubWindow) brings into the main window while
// it is the active one. The main window unbinds and disables its child buttons before each
// change of the active child; childActivated binds them again with MdiHost::BindChildButton.
class MdiChild
{
public:
    virtual ~MdiChild() = default;
    virtual QList<TMenuGroup> mergedMenus() const { return {}; }
    virtual void childActivated(MdiHost *) { }
    virtual void childDeactivated(MdiHost *) { }
    // Asked when the main window closes, before any child goes; false keeps the program
    // running. Children that agreed are then destroyed with the main window.
    virtual bool canClose() { return true; }
    // The options dialog stored the pages in Mask (table 1, table columns 2, graph 4): a data
    // window applies them again.
    virtual void OptionsChanged(int Mask) { Q_UNUSED(Mask); }
};
