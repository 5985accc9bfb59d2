// KestrovaII: the "Properties" dialog. It is the settings store's face: its pages hold the
// settings while the user edits them, each control flags its group when it differs from the
// stored setting, and a save writes the flagged groups (and always the graph group).
#pragma once

#include "Settings.h"

#include <QDialog>
#include <QHash>

#include <functional>

class ColorGrid;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class TDlgDirList;

// Appends one entry per serial port present on this machine; does nothing without a list.
void EnumSerialPorts(QStringList *Items);

class TOptionsDlg : public QDialog, public TSettingsStore
{
    Q_OBJECT
public:
    enum Page {
        pgTable = 0,
        pgTableColumns = 1,
        pgGraph = 2,
        pgStartup = 3,
        pgPorts = 4,
        pgDirectories = 5,
        pgPrint = 6,
    };

    // Creating the dialog loads the settings (and may ask about missing folders).
    explicit TOptionsDlg(QWidget *parent = nullptr);
    ~TOptionsDlg() override;

    // The page the dialog shows next; the caller picks it before showing the dialog.
    void setPage(int Index);
    int page() const;

public slots:
    void accept() override;
    // Cancel, Esc and the close box: the pages show the stored settings again and the group
    // flags are as they were when the dialog was shown. The registration box alone has
    // already acted.
    void reject() override;

protected:
    void groupLoaded(TSettingsGroup group) override;
    void takeGroup(TSettingsGroup group) override;
    bool askYesNo(const QString &text) override;
    void reportError(const QString &text) override;

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTablePage(QWidget *page);
    void buildColumnsPage(QWidget *page);
    void buildGraphPage(QWidget *page);
    void buildStartupPage(QWidget *page);
    void buildPortsPage(QWidget *page);
    void buildDirectoriesPage(QWidget *page);
    void buildPrintPage(QWidget *page);
    void onExit(QWidget *field, std::function<void()> handler);
    void onDoubleClick(QWidget *field, std::function<void()> handler);
    void runExitOfFocusField();

    void FormActivate();
    void NotebookPageChanged(int Index);
    void ShowItemProperties();
    void fItemColorGridChange();
    void fTxtBoldClick(int Bit, bool Checked);
    void fTabPlaceFixedClick();
    void FVt73ComPortExit();
    void FVt73ComSpeedExit();
    void fNoregCheckClick();
    void FCharSizeExit();
    void FGraChrSizeExit();
    void editFont(bool Table);
    void directoryExit(QLineEdit *Field, const QString &Stored);
    void directoryDblClick(QLineEdit *Field, QLabel *Label, const QString &Stored);
    TDlgDirList *dirList();

    QTabBar *TabSet = nullptr;
    QStackedWidget *Notebook = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QFontDialog *FontDialog1 = nullptr;

    // Table
    QListWidget *fItemListBox = nullptr;
    ColorGrid *fItemColorGrid = nullptr;
    QCheckBox *fTxtBold = nullptr;
    QCheckBox *fTxtItalic = nullptr;
    QCheckBox *fTxtUnderline = nullptr;
    QCheckBox *fTxtStrikeout = nullptr;
    QCheckBox *FVertLine = nullptr;
    QCheckBox *FHorzLine = nullptr;
    QLineEdit *FTabChrName = nullptr;
    QLineEdit *FCharSize = nullptr;
    QSpinBox *FTabRowHeight = nullptr;
    // Table colums
    QCheckBox *fTabPlaceFixed = nullptr;
    QCheckBox *fTabPlaceHead = nullptr;
    QCheckBox *fTabDate = nullptr;
    QLineEdit *FAppAliasMask = nullptr;
    // Graph
    ColorGrid *fgrBackColor = nullptr;
    QCheckBox *fGraFrame = nullptr;
    QSpinBox *fGraSymSize = nullptr;
    QSpinBox *fGraSymDelta = nullptr;
    QSpinBox *fGraYTeil = nullptr;
    QSpinBox *fGraXTeil = nullptr;
    QLineEdit *fGraChrName = nullptr;
    QLineEdit *FgraChrSize = nullptr;
    QCheckBox *fGraGrid = nullptr;
    QSpinBox *fGridlineWidth = nullptr;
    QButtonGroup *GridStyleGr = nullptr;
    // Startup
    QButtonGroup *AppStartUpGr = nullptr;
    QButtonGroup *FileModeGr = nullptr;
    QCheckBox *fNoregCheck = nullptr;
    // Ports
    QComboBox *fVt52ComPort = nullptr;
    QComboBox *FVt52ComSpeed = nullptr;
    QComboBox *fNv620Port = nullptr;
    QCheckBox *fNv620Select = nullptr;
    QSpinBox *fNv620ID = nullptr;
    QComboBox *FVt73ComPort = nullptr;
    QComboBox *FVt73ComSpeed = nullptr;
    // File directorys
    QLabel *LAppDataDir = nullptr;
    QLineEdit *FAppDataDir = nullptr;
    QLabel *LAppOnlDir = nullptr;
    QLineEdit *FAppOnlDir = nullptr;
    QButtonGroup *ExtDatDirGr = nullptr;
    QButtonGroup *ExtDatNameGr = nullptr;
    // Print
    QButtonGroup *PrnGraphGroup = nullptr;
    QButtonGroup *PrnTabGroup = nullptr;

    QHash<QObject *, std::function<void()>> m_exitHandlers;
    QHash<QObject *, std::function<void()>> m_doubleClickHandlers;
    TDlgDirList *m_ownDirList = nullptr;
    // Set while a program step fills the pages: the change handlers then stay quiet.
    bool m_filling = false;
    bool m_inExit = false;
    bool m_showingItem = false;
    struct Flags
    {
        bool table, program, port, print;
    } m_flagsAtShow {};
};

// The dialog of the running program, created at start-up right after the main window.
extern TOptionsDlg *OptionsDlg;
