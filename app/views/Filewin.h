// The data-file window: one open data file shown as graph, table or both, with the actions
// that work on its data (sessions, columns, curves, saving and exporting).
#pragma once

#include "FilePrint.h"
#include "MdiChild.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QImage;
class QLabel;
class QMenu;
class QMouseEvent;
class QSplitter;
class TDevice;
class TGraph;
class TPaintBox;
class TTableView;

class TFileChild : public QWidget, public MdiChild
{
    Q_OBJECT
public:
    explicit TFileChild(QWidget *parent = nullptr);
    ~TFileChild() override;

    // Takes ownership of the loaded device (and with it its open file) and builds the table.
    void SetDevice(TDevice *Device);
    TDevice *Device() const { return m_device.get(); }
    TGraph *Graph() const { return m_graph.get(); }

    // Bits 1 the table page, 2 the table-columns page, 4 the graph page of the options.
    void OptionsChanged(int Mask) override;

    // The views: 1 graph, 2 table, 3 both; 0 before the first one.
    bool ViewGraph() const { return ViewMode == 1; }
    bool ViewTab() const { return ViewMode == 2; }
    bool ViewGraTab() const { return ViewMode == 3; }
    void SetViewGraph(bool = true);
    void SetViewTab(bool = true);
    void SetViewGraTab(bool = true);
    bool HasChanges() const;
    bool Multisession() const;

    // The table's widths into the device (marks it modified when one changed).
    void StoreGridLayout();
    // The line counter in the main window's info panel.
    void UpdateStatusLine();

    // Asks "Save changes to ...?" when the data changed; false keeps the window open.
    bool FormCloseQuery();

    // MdiChild
    QList<TMenuGroup> mergedMenus() const override;
    void childActivated(MdiHost *form) override;
    void childDeactivated(MdiHost *form) override;
    bool canClose() override { return FormCloseQuery(); }

    // The save dialog; a test may answer it without a file dialog.
    using SaveDialogFn = std::function<QString(const QString &, QWidget *, int)>;
    void setSaveDialog(SaveDialogFn dialog) { m_saveDialog = std::move(dialog); }

    // Printing and the graph bitmap (FilePrint.cpp): screen to printer pixels and the parts of
    // a printed page, drawn on the page of the print that is running.
    int PrnScaleY(int v) const;
    int PrnScaleX(int v) const;
    void PrintLogo(const QImage &Bitmap);
    void PrintPageHeader(bool WithHeads);
    void PrintTableRow(int Y, int Row);
    // The name questions of the bitmap and of a print to a PDF file; a test may answer them.
    void setFileNameDialog(FileNameDialogFn dialog);

    // The heading above the views: what the device calls itself, its serial number, its user.
    void SetHeading(const QString &Title, const QString &SerialNo, const QString &User);

    QString Filename;
    // False: a fresh read-out (".TMP") that Save always saves under a new name.
    bool IsFileWin = true;
    // The type the save dialog starts with.
    int FileExt = 0;
    int ViewMode = 0;
    // The last selected column that can be scaled.
    int SelectedCol = 0;

    // The table's layout, as the device and the settings give it.
    void SetupGrid();
    void SetGridMetrics();
    void SetTimeColumnWidth();
    void SetDefaultColWidths(bool Force);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The window's parts. Each carries its member's name as object name; tests find it by that.
    QLabel *Header = nullptr;
    QLabel *DevSerialNo = nullptr;
    QLabel *DevUser = nullptr;
    TTableView *DrawGrid1 = nullptr;
    QWidget *PaintBox1 = nullptr; // the graph's drawing surface
    QSplitter *Splitter1 = nullptr;

    QAction *ActionTabDefOrder = nullptr;
    QAction *ActionTabDefColWidth = nullptr;
    QAction *ActionTabColScale = nullptr;
    QAction *ActionTabAliasName = nullptr;
    QAction *ActionSelectSession = nullptr;
    QAction *ActionActivatecurve = nullptr;
    QAction *ActionCurveParamet = nullptr;
    QAction *ActionGridOnOff = nullptr;
    QAction *ActionAutoscaleMax = nullptr;
    QAction *ActionAutoscaleMin = nullptr;
    QAction *ActionSaveGraph = nullptr;
    QAction *ActionSave = nullptr;
    QAction *ActionSaveAs = nullptr;
    QAction *ActionPrint = nullptr;
    QAction *ActionViewGraph = nullptr;
    QAction *ActionViewGratab = nullptr;
    QAction *ActionViewTab = nullptr;
    QAction *ActionViewDevInfo = nullptr;
    QAction *WindowClose1 = nullptr;

    QMenu *FileMenu = nullptr;
    QMenu *EditMenu = nullptr;
    QMenu *ViewMenu = nullptr;
    QMenu *TabPopupMenu = nullptr;
    QMenu *GraphPopupMenu = nullptr;
    QAction *Grid1 = nullptr;

    void createActions();
    void createMenus();
    QAction *newAction(const QString &category, const QString &caption, const QString &hint,
        int image, void (TFileChild::*handler)());

    void ActionSaveExecute();
    void ActionSaveAsExecute();
    void ActionPrintExecute();
    void ActionSaveGraphExecute();
    void ActionTabDefOrderExecute();
    void ActionTabDefColWidthExecute();
    void ActionTabColScaleExecute();
    void ActionTabAliasNameExecute();
    void ActionSelectSessionExecute();
    void ActionActivatecurveExecute();
    void ActionCurveParametExecute();
    void ActionGridOnOffExecute();
    void ActionAutoscaleExecute(int Mode);
    void ActionViewDevInfoExecute();

    void DrawGrid1SelectCell(int column, int row);
    void DrawGrid1ColumnMoved(int from, int to);
    void Splitter1Moved();
    void setViewChecks(QAction *checked);
    void repaintGraph();
    void rebuildGraph();
    void PaintBox1MouseDown(QMouseEvent *event);
    void PaintBox1MouseMove(QMouseEvent *event);
    void repaintGrid();
    void showError(const QString &text);
    bool saveAsDataFile(const QString &name);
    // Text pixels of the table font in style 6.
    int headTextWidth(const QString &text) const;
    int headTextHeight() const;

    TPaintBox *m_box = nullptr;
    std::unique_ptr<TDevice> m_device;
    std::unique_ptr<TGraph> m_graph;
    // The main window while it lives: it owns this window's frame and may go first.
    MdiHost *host() const;
    MdiHost *m_form = nullptr;
    QPointer<QWidget> m_formWindow;
    bool m_active = false;
    QActionGroup *m_viewGroup = nullptr;
    SaveDialogFn m_saveDialog;

    struct TPrintJob;
    enum class TPrintOutcome { Going, Done, Cancelled, Failed };
    QString askFileName(
        const QString &title, const QString &proposed, const QString &filter, bool confirm);
    // The steps of a print (FilePrint.cpp). The window can go while a step waits: the static
    // ones are safe after that, the others tell by their outcome.
    std::unique_ptr<TPrintJob> preparePrint();
    bool choosePrintFile(TPrintJob &Job);
    static void showPrintBox(TPrintJob &Job);
    static void hidePrintBox(TPrintJob &Job);
    static bool beginPrintPages(TPrintJob &Job, int Orientation);
    TPrintOutcome printGraphPage(TPrintJob &Job);
    TPrintOutcome printTablePages(TPrintJob &Job);
    static void finishPrint(
        TPrintJob &Job, TPrintOutcome Outcome, const QPointer<TFileChild> &Self);
    void stopPrint();
    TPrintJob *m_job = nullptr; // the print that is running
    FileNameDialogFn m_fileNameDialog;
    QString m_bitmapDir; // where the next bitmap of this window is proposed
};
