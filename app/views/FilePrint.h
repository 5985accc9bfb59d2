// Printing a data-file window (graph page and table pages) and the bitmap of its graph. The
// page geometry is plain arithmetic in namespace printgeo, so that it can be checked without a
// printer; the drawing itself is in TFileChild's print methods (FilePrint.cpp).
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QPrinter;
class QWidget;

// The printer of the program: chosen in the printer set-up, used by every print. Created on
// first use (high resolution) and freed when the application ends.
QPrinter *Printer();

// A print cancelled while its graph page goes out (which cannot be stopped) leaves that page to
// its thread, on the printer it had; the program goes on at once with a printer set up like
// it. Whether such a page still goes out:
bool PrintPagesGoingOut();
// At the program's end: removes the files of such pages and tells whether one still goes out;
// the program then ends without waiting for it and without tearing down what it still uses.
bool EndPrintsAtExit();
// Tests only: run in the thread of a graph page as the drawn page begins to go out; a hook that
// waits holds the page there. Each print takes the hook it finds as it starts.
void SetPageOutHook(std::function<void()> Hook);

// Asks for the name of a file to write (a bitmap, a PDF print). Title, proposed path, filter in
// Qt's notation; ConfirmOverwrite asks before an existing file is replaced. '' cancels.
using FileNameDialogFn = std::function<QString(QWidget *Parent, const QString &Title,
    const QString &Proposed, const QString &Filter, bool ConfirmOverwrite)>;
QString SaveFileNameDialog(QWidget *Parent, const QString &Title, const QString &Proposed,
    const QString &Filter, bool ConfirmOverwrite);

namespace printgeo {

// V screen pixels at ScreenPpi pixels per inch in printer pixels at PrinterPpi, rounded to the
// nearest integer, halves to even.
int PrnScale(int V, int ScreenPpi, int PrinterPpi);

// What the table pages are computed from: screen sizes of the window, printer sizes of the page.
struct TPrintInput
{
    int PageHeight = 0; // printer pixels
    int FixedRows = 2; // header rows of the grid (F)
    int RowHeight = 16; // the grid's default row height in screen pixels (D)
    int HeadHeight = 53; // the head panel in screen pixels (H)
    int GridRows = 2; // header rows and data rows of the grid
    bool HorzLines = false;
    int ScreenPpi = 96;
    int PrinterPpi = 600; // vertical
};

// The table pages, in printer pixels.
struct TPrintGeometry
{
    int RuleWidth = 0; // pen width of every line and the room a line takes
    int HeadTop = 0; // top of the first column-head row
    int Header = 0; // top of the first data row on a page
    int Pitch = 0; // height of one printed row
    int Step = 0; // from one row to the next
    int RowsPerPage = 0; // 0: the page cannot hold the header and one row
    int DataRows = 0;
    int Pages = 0;
    bool operator==(const TPrintGeometry &) const = default;
};
TPrintGeometry PrintGeometry(const TPrintInput &In);

// The data rows of page P (from 1): first row and count.
int FirstRowOfPage(const TPrintGeometry &G, int P);
int RowsOnPage(const TPrintGeometry &G, int P);

// One printed line of the table (a column-head row or a data row) across its columns: the
// room of each cell and the rules that follow it. Widths are printer pixels; a vertical rule
// takes Rule pixels right of its cell, a horizontal one Rule pixels below the line.
struct TPrintCell
{
    QRect Cell;
    QRect VertRule; // empty without vertical lines
    QRect HorzRule; // empty without a line below
};
std::vector<TPrintCell> LineCells(int Left, int Top, int Height, const std::vector<int> &Widths,
    int Rule, bool VertLines, bool HorzLine);

// Tops of the column-head rows on a page.
std::vector<int> HeadRowTops(const TPrintGeometry &G, int FixedRows, bool HorzLines);

// The bitmap of head and graph: as wide as 1.3333333 graph heights, as high as both.
QSize GraphBitmapSize(int PaintBoxHeight, int HeadHeight);

// The chosen bitmap name with its extension replaced by ".bmp" (added when it has none).
QString BitmapFileName(const QString &Chosen);

} // namespace printgeo
