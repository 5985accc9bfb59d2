// Printing of the data-file window and the bitmap of its graph.
#include "FilePrint.h"

#include "Devdat.h"
#include "FileTable.h"
#include "FileVer.h"
#include "FormatText.h"
#include "Filewin.h"
#include "Graph.h"
#include "InfoDlg.h"
#include "ReplacedFile.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintEngine>
#include <QPrinter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// ---- The program's printer -----------------------------------------------------------------

namespace {

QPrinter *g_printer = nullptr;

// What a print draws on, shared with the thread that draws its graph page. A print given up
// while that thread still had it (its page going out on paper or into the file takes a while)
// is ended by that thread: the printer is aborted, a PDF's file removed.
struct TPaper
{
    QPrinter *Printer = nullptr;
    QPainter Painter;
    QString File; // the PDF's pages until the print is complete; '' for a printer
    QString PrinterFile; // the printer's own file name, given back when the print ends
    std::atomic<bool> Stop { false };

    std::mutex Lock;
    std::condition_variable Changed;
    bool Drawing = false; // a thread draws the graph page
    bool Drawn = false; // ... and reads the device no more
    bool Done = false; // ... nor the painter
    bool GivenUp = false; // the window's thread has left the print to that thread
    bool Discarding = false; // that thread takes the print back
    bool Finished = false; // ... and has ended it
    bool FileRemoved = false;
    bool PageOut = true;

    // The PDF's pages go, once: the program may remove them at its end while the page still
    // goes out, and their name may be another print's by the time that page ends.
    void removeFile()
    {
        std::lock_guard lock(Lock);
        if (!File.isEmpty() && !FileRemoved)
            QFile::remove(File);
        FileRemoved = true;
    }

    // The print ends without its pages going anywhere.
    void discard()
    {
        if (Painter.isActive()) {
            Printer->abort();
            Painter.end();
        }
        removeFile();
        if (!PrinterFile.isNull())
            Printer->setOutputFileName(PrinterFile);
    }
};

// The settings of a printer, taken while nothing prints on it, to set up another like it.
struct TPrinterSetup
{
    QPrinter::OutputFormat Format = QPrinter::PdfFormat;
    QPrinter::PdfVersion PdfVersion = QPrinter::PdfVersion_1_4;
    QString PrinterName;
    QString OutputFileName;
    int Resolution = 0;
    bool FullPage = false;
    QPageLayout Layout;
    QPrinter::ColorMode ColorMode = QPrinter::Color;
    QPrinter::DuplexMode Duplex = QPrinter::DuplexNone;
    int CopyCount = 1;
    bool CollateCopies = true;
    QPrinter::PageOrder PageOrder = QPrinter::FirstPageFirst;
    QPrinter::PaperSource PaperSource = QPrinter::Auto;
    QString DocName;
    QString Creator;
    QPrinter::PrintRange PrintRange = QPrinter::AllPages;
    int FromPage = 0;
    int ToPage = 0;
    bool FontEmbedding = true;
    QVariant CupsOptions; // what the print dialog chose beyond these for a CUPS printer
};

// The print engine's key of the CUPS options (the print dialog's own).
constexpr auto CupsOptionsKey = QPrintEngine::PrintEnginePropertyKey(0xfe00);

TPrinterSetup setupOf(const QPrinter &Printer)
{
    TPrinterSetup s;
    s.Format = Printer.outputFormat();
    s.PdfVersion = Printer.pdfVersion();
    s.PrinterName = Printer.printerName();
    s.OutputFileName = Printer.outputFileName();
    s.Resolution = Printer.resolution();
    s.FullPage = Printer.fullPage();
    s.Layout = Printer.pageLayout();
    s.ColorMode = Printer.colorMode();
    s.Duplex = Printer.duplex();
    s.CopyCount = Printer.copyCount();
    s.CollateCopies = Printer.collateCopies();
    s.PageOrder = Printer.pageOrder();
    s.PaperSource = Printer.paperSource();
    s.DocName = Printer.docName();
    s.Creator = Printer.creator();
    s.PrintRange = Printer.printRange();
    s.FromPage = Printer.fromPage();
    s.ToPage = Printer.toPage();
    s.FontEmbedding = Printer.fontEmbeddingEnabled();
    if (Printer.printEngine())
        s.CupsOptions = Printer.printEngine()->property(CupsOptionsKey);
    return s;
}

std::unique_ptr<QPrinter> printerLike(const TPrinterSetup &S)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPdfVersion(S.PdfVersion);
    printer->setOutputFormat(S.Format);
    if (S.Format == QPrinter::NativeFormat && !S.PrinterName.isEmpty())
        printer->setPrinterName(S.PrinterName);
    if (!S.OutputFileName.isEmpty())
        printer->setOutputFileName(S.OutputFileName);
    printer->setResolution(S.Resolution);
    printer->setFullPage(S.FullPage);
    printer->setPageLayout(S.Layout);
    printer->setColorMode(S.ColorMode);
    printer->setDuplex(S.Duplex);
    printer->setCopyCount(S.CopyCount);
    printer->setCollateCopies(S.CollateCopies);
    printer->setPageOrder(S.PageOrder);
    printer->setPaperSource(S.PaperSource);
    printer->setDocName(S.DocName);
    printer->setCreator(S.Creator);
    printer->setPrintRange(S.PrintRange);
    printer->setFromTo(S.FromPage, S.ToPage);
    printer->setFontEmbeddingEnabled(S.FontEmbedding);
    if (S.CupsOptions.isValid() && printer->printEngine())
        printer->printEngine()->setProperty(CupsOptionsKey, S.CupsOptions);
    return printer;
}

// A print given up while its graph page still goes out: the page's thread ends it on the
// printer the print had, which is no longer the program's.
struct TGivenUp
{
    std::thread Thread;
    std::shared_ptr<TPaper> Paper;
    std::unique_ptr<QPrinter> Printer;
};
std::vector<TGivenUp> g_givenUp;

std::function<void()> g_pageOutHook;

bool isFinished(TPaper &Paper)
{
    std::lock_guard lock(Paper.Lock);
    return Paper.Finished;
}

// Lets go of the given-up prints whose thread is through; waits for none that is not.
void reapGivenUpPrints()
{
    std::vector<TGivenUp> running;
    for (TGivenUp &given : g_givenUp) {
        if (isFinished(*given.Paper))
            given.Thread.join();
        else
            running.push_back(std::move(given));
    }
    g_givenUp = std::move(running);
}

void removeGivenUpFiles()
{
    for (TGivenUp &given : g_givenUp)
        given.Paper->removeFile();
}

// The thread keeps the printer it ends its page on; the program goes on with one set up like
// it, so that the next print and the printer set-up need not wait for that page.
void giveUp(std::thread Thread, std::shared_ptr<TPaper> Paper, const TPrinterSetup &Setup)
{
    TGivenUp given;
    given.Thread = std::move(Thread);
    given.Paper = std::move(Paper);
    if (given.Paper->Printer == g_printer) {
        given.Printer.reset(g_printer);
        g_printer = printerLike(Setup).release();
    }
    g_givenUp.push_back(std::move(given));
    // However the program ends, the pages of such a print do not stay behind.
    static bool watching = false;
    if (!watching && QCoreApplication::instance()) {
        watching = true;
        QObject::connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, removeGivenUpFiles);
    }
}

// A copy of the whole file Pages, beside Target, takes Target's place: for pages written on
// another file system than the print's folder.
bool copyInPlaceOf(int Pages, const QString &Target)
{
    const QFileInfo target(Target);
    QTemporaryFile copy(
        target.absolutePath() + QLatin1String("/.") + target.fileName() + QLatin1String("-XXXXXX"));
    QFile pages;
    if (!copy.open() || !pages.open(Pages, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = pages.read(chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (copy.write(chunk.constData(), got) != got)
            return false;
    }
    if (!copy.flush() || ::fsync(copy.handle()) != 0)
        return false;
    GiveFinishedFileMode(copy.handle(), Target);
    if (::rename(
            QFile::encodeName(copy.fileName()).constData(), QFile::encodeName(Target).constData())
        != 0)
        return false;
    copy.setAutoRemove(false);
    return true;
}

// The complete pages take the chosen name in one step: a file of that name stays as it was
// until then. Like every other file the program saves, the print gets the permissions of any
// new file, or those (and the owner and group) of the file it replaces, and through a link
// the link's file is replaced. Written, the pages were the user's alone.
bool placePrintFile(const QString &Pages, const QString &Name)
{
    const QString target = ReplacedFile(Name);
    const QByteArray pagesPath = QFile::encodeName(Pages);
    const int fd = ::open(pagesPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    GiveFinishedFileMode(fd, target);
    if (::rename(pagesPath.constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    if (errno != EXDEV || !copyInPlaceOf(fd, target))
        return false;
    QFile::remove(Pages);
    return true;
}

void releasePrinter()
{
    // The program itself has ended before this when a page still went out (EndPrintsAtExit);
    // anything else waits for its prints here.
    for (TGivenUp &given : g_givenUp)
        given.Thread.join();
    g_givenUp.clear();
    delete g_printer;
    g_printer = nullptr;
}

} // namespace

QPrinter *Printer()
{
    reapGivenUpPrints();
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(releasePrinter);
    }
    return g_printer;
}

bool PrintPagesGoingOut()
{
    reapGivenUpPrints();
    return !g_givenUp.empty();
}

bool EndPrintsAtExit()
{
    removeGivenUpFiles();
    return PrintPagesGoingOut();
}

void SetPageOutHook(std::function<void()> Hook)
{
    g_pageOutHook = std::move(Hook);
}

QString SaveFileNameDialog(QWidget *Parent, const QString &Title, const QString &Proposed,
    const QString &Filter, bool ConfirmOverwrite)
{
    return QFileDialog::getSaveFileName(Parent, Title, Proposed, Filter, nullptr,
        ConfirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

// ---- Geometry ------------------------------------------------------------------------------

namespace printgeo {

int PrnScale(int V, int ScreenPpi, int PrinterPpi)
{
    if (ScreenPpi <= 0)
        return V;
    // Extended precision as the screen-to-paper factor has always been computed; the default
    // rounding mode takes halves to the even neighbour.
    const long double scaled = static_cast<long double>(V) / ScreenPpi * PrinterPpi;
    return static_cast<int>(std::nearbyintl(scaled));
}

TPrintGeometry PrintGeometry(const TPrintInput &In)
{
    const auto scale = [&](int v) { return PrnScale(v, In.ScreenPpi, In.PrinterPpi); };
    TPrintGeometry g;
    g.RuleWidth = scale(1);
    g.HeadTop = scale(In.HeadHeight + 10);
    g.Header = scale(In.FixedRows * In.RowHeight + In.HeadHeight + 10);
    if (In.HorzLines)
        g.Header += In.FixedRows * g.RuleWidth;
    g.Pitch = scale(In.RowHeight);
    g.Step = g.Pitch + (In.HorzLines ? g.RuleWidth : 0);
    g.RowsPerPage = g.Step > 0 ? std::max(0, (In.PageHeight - g.Header) / g.Step) : 0;
    g.DataRows = std::max(0, In.GridRows - In.FixedRows);
    if (g.RowsPerPage > 0)
        g.Pages = g.DataRows / g.RowsPerPage + (g.DataRows % g.RowsPerPage ? 1 : 0);
    return g;
}

int FirstRowOfPage(const TPrintGeometry &G, int P)
{
    return (P - 1) * G.RowsPerPage;
}

int RowsOnPage(const TPrintGeometry &G, int P)
{
    if (P < 1 || P > G.Pages)
        return 0;
    return std::min(G.RowsPerPage, G.DataRows - FirstRowOfPage(G, P));
}

std::vector<TPrintCell> LineCells(int Left, int Top, int Height, const std::vector<int> &Widths,
    int Rule, bool VertLines, bool HorzLine)
{
    std::vector<TPrintCell> cells;
    cells.reserve(Widths.size());
    int left = Left;
    for (const int width : Widths) {
        TPrintCell cell;
        int right = left + width;
        cell.Cell = QRect(left, Top, width, Height);
        if (VertLines) {
            cell.VertRule = QRect(right, Top, Rule, Height);
            right += Rule;
        }
        if (HorzLine)
            cell.HorzRule = QRect(left, Top + Height, right - left, Rule);
        cells.push_back(cell);
        left = right;
    }
    return cells;
}

std::vector<int> HeadRowTops(const TPrintGeometry &G, int FixedRows, bool HorzLines)
{
    std::vector<int> tops;
    int top = G.HeadTop;
    for (int h = 0; h < FixedRows; ++h) {
        tops.push_back(top);
        top += G.Pitch + (HorzLines ? G.RuleWidth : 0);
    }
    return tops;
}

QSize GraphBitmapSize(int PaintBoxHeight, int HeadHeight)
{
    // The decimal constant, not 4/3: the bitmaps have always been this wide.
    const double width = std::nearbyint(PaintBoxHeight * 1.3333333);
    return QSize(static_cast<int>(width), PaintBoxHeight + HeadHeight);
}

QString BitmapFileName(const QString &Chosen)
{
    const qsizetype slash = Chosen.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? Chosen.left(dot) : Chosen;
    return stem + QLatin1String(".bmp");
}

} // namespace printgeo

// ---- The window's print methods ------------------------------------------------------------

struct TFileChild::TPrintJob
{
    QPrinter *Printer = nullptr;
    std::shared_ptr<TPaper> Paper;
    QString Caption;
    QString Target; // the file or the printer a message names
    bool ToFile = false;
    bool GraphJob = false;
    bool TableJob = false;
    int HeadHeight = 0;
    int ScreenPpiX = 96;
    int ScreenPpiY = 96;
    int PpiX = 600;
    int PpiY = 600;
    printgeo::TPrintGeometry Geometry;
    std::vector<int> Widths; // the grid's columns in printer pixels
    bool VertLines = false;
    bool HorzLines = false;
    QPointer<TInfoDlg> Box;
    std::unique_ptr<TInfoDlg> OwnBox;

    QPainter &painter() const { return Paper->Painter; }
};

namespace {

QPageLayout::Orientation orientation(int setting)
{
    return setting == 0 ? QPageLayout::Portrait : QPageLayout::Landscape;
}

// Text inside a cell: the cell filled white, the text clipped to it; X is the text's left.
void drawCellText(QPainter &painter, const QRect &cell, int x, const QString &text)
{
    painter.fillRect(cell, Qt::white);
    if (text.isEmpty())
        return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int top = (cell.height() - metrics.height()) / 2 + cell.top();
    painter.save();
    painter.setClipRect(cell);
    painter.drawText(x, top + metrics.ascent(), text);
    painter.restore();
}

void drawRules(QPainter &painter, const printgeo::TPrintCell &cell)
{
    if (!cell.VertRule.isEmpty())
        painter.fillRect(cell.VertRule, Qt::black);
    if (!cell.HorzRule.isEmpty())
        painter.fillRect(cell.HorzRule, Qt::black);
}

// A label of the head, in its font, colour and place. On paper (ScreenPpi > 0) the font keeps
// its size in points and the scale functions map screen to printer pixels.
template <typename ScaleX, typename ScaleY>
void drawHeadLabel(
    QPainter &painter, const QLabel *label, int screenPpi, ScaleX scaleX, ScaleY scaleY)
{
    QFont font = label->font();
    if (font.pixelSize() > 0 && screenPpi > 0)
        font.setPointSizeF(font.pixelSize() * 72.0 / screenPpi);
    painter.setFont(font);
    painter.setPen(label->palette().color(QPalette::WindowText));
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(scaleX(label->x()), scaleY(label->y()) + metrics.ascent(), label->text());
}

// The window's graph once it has been drawn from the device.
TGraph *drawnGraph(const TFileChild &window)
{
    TGraph *graph = window.Graph();
    return graph && graph->GetDevice() ? graph : nullptr;
}

} // namespace

int TFileChild::PrnScaleY(int v) const
{
    if (!m_job)
        return printgeo::PrnScale(v, logicalDpiY(), Printer()->logicalDpiY());
    return printgeo::PrnScale(v, m_job->ScreenPpiY, m_job->PpiY);
}

int TFileChild::PrnScaleX(int v) const
{
    if (!m_job)
        return printgeo::PrnScale(v, logicalDpiX(), Printer()->logicalDpiX());
    return printgeo::PrnScale(v, m_job->ScreenPpiX, m_job->PpiX);
}

void TFileChild::PrintLogo(const QImage &Bitmap)
{
    const QLabel *logo = findChild<QLabel *>(QStringLiteral("Logo"));
    if (!m_job || !logo || Bitmap.isNull())
        return;
    m_job->painter().drawImage(
        QRect(0, 0, PrnScaleX(logo->width()), PrnScaleY(logo->height())), Bitmap);
}

void TFileChild::PrintPageHeader(bool WithHeads)
{
    if (!m_job)
        return;
    QPainter &painter = m_job->painter();
    if (const QLabel *logo = findChild<QLabel *>(QStringLiteral("Logo")))
        PrintLogo(logo->pixmap().toImage());
    const auto scaleX = [this](int v) { return PrnScaleX(v); };
    const auto scaleY = [this](int v) { return PrnScaleY(v); };
    for (const QLabel *label : { Header, DevSerialNo, DevUser })
        drawHeadLabel(painter, label, m_job->ScreenPpiY, scaleX, scaleY);
    if (!WithHeads || !m_device)
        return;

    const int fixed = DrawGrid1->fixedRows();
    const std::vector<int> tops = printgeo::HeadRowTops(m_job->Geometry, fixed, m_job->HorzLines);
    QFont font;
    font.setStyleHint(QFont::TypeWriter);
    QColor color;
    for (int h = 0; h < fixed; ++h) {
        const auto cells = printgeo::LineCells(PrnScaleX(0), tops[size_t(h)], m_job->Geometry.Pitch,
            m_job->Widths, m_job->Geometry.RuleWidth, m_job->VertLines,
            m_job->HorzLines && h == fixed - 1);
        for (size_t c = 0; c < cells.size(); ++c) {
            int style = 6;
            int colorIndex = 0;
            QString text;
            m_device->GetHeaderCellText(int(c), h - fixed + 3, style, colorIndex, text);
            // Printed heads keep the colour of their text style, not the curve colours.
            ApplyCellFont(font, color, style);
            painter.setFont(font);
            painter.setPen(color);
            const QRect &cell = cells[c].Cell;
            const int centre = cell.width() / 2 + cell.left();
            drawCellText(
                painter, cell, centre - painter.fontMetrics().horizontalAdvance(text) / 2, text);
            drawRules(painter, cells[c]);
        }
    }
}

void TFileChild::PrintTableRow(int Y, int Row)
{
    if (!m_job || !m_device)
        return;
    QPainter &painter = m_job->painter();
    const auto cells = printgeo::LineCells(0, Y, m_job->Geometry.Pitch, m_job->Widths,
        m_job->Geometry.RuleWidth, m_job->VertLines, m_job->HorzLines);
    QFont font;
    font.setStyleHint(QFont::TypeWriter);
    QColor color;
    const int inset = PrnScaleX(1);
    for (size_t c = 0; c < cells.size(); ++c) {
        int level = 0;
        char align = 'N';
        QString text;
        m_device->GetCellText(int(c), Row, level, align, text);
        ApplyCellFont(font, color, level);
        painter.setFont(font);
        painter.setPen(color);
        const QRect &cell = cells[c].Cell;
        const int x = align == 'C'
            ? cell.left() + inset
            : cell.left() + cell.width() - inset - painter.fontMetrics().horizontalAdvance(text);
        drawCellText(painter, cell, x, text);
        drawRules(painter, cells[c]);
    }
}

void TFileChild::setFileNameDialog(FileNameDialogFn dialog)
{
    m_fileNameDialog = std::move(dialog);
}

QString TFileChild::askFileName(
    const QString &title, const QString &proposed, const QString &filter, bool confirm)
{
    const FileNameDialogFn &dialog
        = m_fileNameDialog ? m_fileNameDialog : FileNameDialogFn(&SaveFileNameDialog);
    return dialog(this, title, proposed, filter, confirm);
}

// A print: the job from the window's views and the printer, the file of a PDF printer, the
// progress box, the graph page, the table pages, and the end that puts the file in its place
// or takes everything back.
void TFileChild::ActionPrintExecute()
{
    if (m_job)
        return;
    std::unique_ptr<TPrintJob> job = preparePrint();
    if (!job || !choosePrintFile(*job))
        return;
    QPointer<TFileChild> self(this);
    showPrintBox(*job);
    m_job = job.get();
    const auto forget = qScopeGuard([&] {
        hidePrintBox(*job);
        if (self)
            m_job = nullptr;
    });
    TPrintOutcome outcome = job->GraphJob ? printGraphPage(*job) : TPrintOutcome::Going;
    if (outcome == TPrintOutcome::Going && job->TableJob)
        outcome = printTablePages(*job);
    finishPrint(*job, outcome, self);
}

std::unique_ptr<TFileChild::TPrintJob> TFileChild::preparePrint()
{
    QPrinter *printer = Printer();
    auto job = std::make_unique<TPrintJob>();
    job->Printer = printer;
    job->GraphJob = drawnGraph(*this) && PaintBox1->isVisibleTo(this);
    job->TableJob = !job->GraphJob || DrawGrid1->isVisibleTo(this);
    const QWidget *head = findChild<QWidget *>(QStringLiteral("Head"));
    job->HeadHeight = head ? head->height() : 0;
    job->Caption = windowTitle();
    job->ScreenPpiX = logicalDpiX();
    job->ScreenPpiY = logicalDpiY();
    job->VertLines = DrawGrid1->vertLines();
    job->HorzLines = DrawGrid1->horzLines();
    printer->setPageOrientation(orientation(TableOrientation));
    job->PpiX = printer->logicalDpiX();
    job->PpiY = printer->logicalDpiY();
    printgeo::TPrintInput input;
    input.PageHeight = printer->height();
    input.FixedRows = DrawGrid1->fixedRows();
    input.RowHeight = DrawGrid1->defaultRowHeight();
    input.HeadHeight = job->HeadHeight;
    input.GridRows = input.FixedRows + (m_device ? DrawGrid1->tableModel()->rowCount() : 0);
    input.HorzLines = job->HorzLines;
    input.ScreenPpi = job->ScreenPpiY;
    input.PrinterPpi = job->PpiY;
    job->Geometry = printgeo::PrintGeometry(input);
    if (job->TableJob && job->Geometry.RowsPerPage <= 0) {
        showError(QStringLiteral("The page is too small for the table: the page header and one "
                                 "row do not fit on it.\nChoose a larger paper in the printer "
                                 "setup."));
        return nullptr;
    }
    for (int c = 0; c < DrawGrid1->ColCount(); ++c)
        job->Widths.push_back(
            printgeo::PrnScale(DrawGrid1->ColWidth(c), job->ScreenPpiX, job->PpiX));
    job->Paper = std::make_shared<TPaper>();
    job->Paper->Printer = printer;
    return job;
}

bool TFileChild::choosePrintFile(TPrintJob &Job)
{
    QPrinter *printer = Job.Printer;
    Job.ToFile = printer->outputFormat() == QPrinter::PdfFormat;
    printer->setDocName(Job.Caption);
    if (!Job.ToFile) {
        Job.Target = printer->printerName();
        return true;
    }
    // Each print asks for its own file, so that one print does not replace the last. Graph
    // and table go into that one file, each page in its orientation.
    const QString last = printer->outputFileName();
    const QString folder = last.isEmpty() ? DataDir : QFileInfo(last).absolutePath();
    const QString proposed
        = QDir(folder).filePath(QFileInfo(Job.Caption).completeBaseName() + QLatin1String(".pdf"));
    QString name = askFileName(
        QStringLiteral("Print to file"), proposed, QStringLiteral("PDF *.pdf (*.pdf)"), true);
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".pdf");
    Job.Target = name;
    // The pages go into a file of their own until the print is complete: a print that is
    // cancelled or fails leaves no half-written file, and an older file of the name stays
    // until the new one is whole.
    QTemporaryFile pages(QDir(QDir::tempPath()).filePath(QStringLiteral("kestrova-XXXXXX.pdf")));
    if (!pages.open()) {
        showError(QStringLiteral("Cannot print to %1").arg(name));
        return false;
    }
    pages.setAutoRemove(false);
    Job.Paper->File = pages.fileName();
    Job.Paper->PrinterFile = name;
    printer->setOutputFileName(Job.Paper->File);
    return true;
}

void TFileChild::showPrintBox(TPrintJob &Job)
{
    TInfoDlg *box = InfoDlg;
    if (!box) {
        Job.OwnBox = std::make_unique<TInfoDlg>();
        box = Job.OwnBox.get();
    }
    Job.Box = box;
    box->setAppName(
        FileVer ? FileVer->CompanyName + QLatin1Char(' ') + FileVer->FileDescription : QString());
    box->setInfo(QString());
    box->setCancelable(true);
    // While the pages go out only the box takes input: its Cancel button.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

void TFileChild::hidePrintBox(TPrintJob &Job)
{
    if (!Job.Box)
        return;
    Job.Box->hide();
    Job.Box->setCancelable(false);
    Job.Box->setWindowModality(Qt::NonModal);
}

bool TFileChild::beginPrintPages(TPrintJob &Job, int Orientation)
{
    // The graph page of a file that goes on with the table leaves the next page begun.
    if (Job.painter().isActive())
        return true;
    Job.Printer->setPageOrientation(orientation(Orientation));
    return Job.painter().begin(Job.Printer);
}

TFileChild::TPrintOutcome TFileChild::printGraphPage(TPrintJob &Job)
{
    if (!beginPrintPages(Job, GraphOrientation))
        return TPrintOutcome::Failed;
    Job.Box->setInfo(formatText("Print Graph: %s", { Job.Caption }));
    Job.Box->repaint();
    PrintPageHeader(false);

    // The page itself is drawn by a thread of its own: a graph of a million noisy rows takes
    // a minute on paper, and meanwhile the box moves and its Cancel stops the page. The
    // thread draws a copy of the graph, so that the screen can go on using the window's own.
    std::shared_ptr<TPaper> paper = Job.Paper;
    std::shared_ptr<TGraph> graph = m_graph->PaperCopy();
    graph->SetStopFlag(&paper->Stop);
    const int top = PrnScaleY(Job.HeadHeight + 10);
    const int width = Job.Printer->width();
    const int height = Job.Printer->height();
    // The page goes out at its end: the document ends, or the table's first page begins.
    const bool lastPage = !Job.TableJob || !Job.ToFile;
    const QPageLayout::Orientation next = orientation(TableOrientation);
    // Should the print be given up while the page goes out, the program goes on with a
    // printer set up like this one, and the chosen file name back in it.
    TPrinterSetup setup = setupOf(*Job.Printer);
    if (!paper->PrinterFile.isNull())
        setup.OutputFileName = paper->PrinterFile;
    const std::function<void()> pageOut = g_pageOutHook;
    const auto drawPage = [paper, graph, top, width, height, lastPage, next, pageOut] {
        QPainter &painter = paper->Painter;
        painter.save();
        painter.setViewport(0, top, width, height);
        graph->RenderTo(painter, width, height);
        painter.restore();
        {
            std::lock_guard lock(paper->Lock);
            paper->Drawn = true;
        }
        paper->Changed.notify_all();
        bool out = true;
        if (!paper->Stop) {
            if (pageOut)
                pageOut();
            if (lastPage) {
                out = painter.end();
            } else {
                paper->Printer->setPageOrientation(next);
                out = paper->Printer->newPage();
            }
        }
        // A page stopped or given up is taken back here too: ending it can take as long as
        // a page going out, with everything drawn so far.
        bool discarding = false;
        {
            std::lock_guard lock(paper->Lock);
            paper->Done = true;
            paper->PageOut = out;
            discarding = paper->Discarding = paper->Stop || paper->GivenUp;
        }
        paper->Changed.notify_all();
        if (discarding)
            paper->discard();
        std::lock_guard lock(paper->Lock);
        paper->Finished = true;
    };
    {
        std::lock_guard lock(paper->Lock);
        paper->Drawing = true;
    }
    std::thread drawer;
    try {
        drawer = std::thread(drawPage);
    } catch (const std::system_error &) {
        drawPage(); // no thread to be had: the page is drawn here, as it always was
    }

    // Cancel, the window going or the program quitting stop the page; the wait ends when the
    // page is out or, once stopped, as soon as the drawing no longer reads the window's data.
    QPointer<TFileChild> self(this);
    QPointer<TInfoDlg> box = Job.Box;
    bool waited = false;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!self || !box || box->cancelled())
            paper->Stop = true;
        std::lock_guard lock(paper->Lock);
        if (paper->Done || (paper->Stop && paper->Drawn)) {
            waited = true;
            loop.quit();
        }
    });
    tick.start(20);
    loop.exec();
    if (!waited)
        paper->Stop = true; // the program is quitting
    std::unique_lock lock(paper->Lock);
    paper->Changed.wait(lock, [&] { return paper->Drawn; });
    if (!paper->Done || paper->Discarding) {
        // The page is going out, which cannot be stopped, or is being taken back: its thread
        // ends the print on the printer it has, and nothing here waits for it.
        paper->GivenUp = true;
        lock.unlock();
        if (drawer.joinable())
            giveUp(std::move(drawer), paper, setup);
        Job.Paper.reset();
        return TPrintOutcome::Cancelled;
    }
    lock.unlock();
    if (drawer.joinable())
        drawer.join();
    if (self)
        m_graph->TakePaintState(*graph);
    if (paper->Stop)
        return TPrintOutcome::Cancelled;
    if (!paper->PageOut)
        return TPrintOutcome::Failed;
    if (lastPage && !Job.TableJob)
        return TPrintOutcome::Done;
    return TPrintOutcome::Going;
}

TFileChild::TPrintOutcome TFileChild::printTablePages(TPrintJob &Job)
{
    if (!beginPrintPages(Job, TableOrientation))
        return TPrintOutcome::Failed;
    QPointer<TFileChild> self(this);
    QPainter &painter = Job.painter();
    const printgeo::TPrintGeometry &g = Job.Geometry;
    // A table without data rows still gets its page of heads.
    const int pages = std::max(1, g.Pages);
    for (int p = 1; p <= pages; ++p) {
        Job.Box->setInfo(formatText("Print: %s Page: %d", { Job.Caption })
                             .replace(QLatin1String("%d"), QString::number(p)));
        Job.Box->repaint();
        painter.setPen(QPen(Qt::black, g.RuleWidth, Qt::SolidLine));
        PrintPageHeader(true);
        int y = g.Header;
        for (int i = 0; i < g.RowsPerPage; ++i) {
            const int row = printgeo::FirstRowOfPage(g, p) + i;
            if (row < g.DataRows) {
                PrintTableRow(y, row);
                y += g.Step;
            }
        }
        // Between pages the box's Cancel is heard; a window that went meanwhile ends the print.
        QCoreApplication::processEvents();
        if (!self || !Job.Box || Job.Box->cancelled())
            return TPrintOutcome::Cancelled;
        if (p < pages && !Job.Printer->newPage())
            return TPrintOutcome::Failed;
    }
    return TPrintOutcome::Going;
}

void TFileChild::finishPrint(
    TPrintJob &Job, TPrintOutcome Outcome, const QPointer<TFileChild> &Self)
{
    TPaper *paper = Job.Paper.get();
    if (!paper)
        return; // given up: the page's thread ends it
    bool done = Outcome == TPrintOutcome::Done;
    if (Outcome == TPrintOutcome::Going)
        done = paper->Painter.end();
    if (done && !paper->File.isEmpty())
        done = placePrintFile(paper->File, Job.Target);
    if (done) {
        if (!paper->PrinterFile.isNull())
            Job.Printer->setOutputFileName(paper->PrinterFile);
        return;
    }
    paper->discard();
    if (Outcome != TPrintOutcome::Cancelled && Self)
        Self->showError(QStringLiteral("Cannot print to %1").arg(Job.Target));
}

void TFileChild::stopPrint()
{
    // A window that goes during a print first stops the drawing that reads its data.
    if (!m_job || !m_job->Paper)
        return;
    TPaper &paper = *m_job->Paper;
    std::unique_lock lock(paper.Lock);
    if (!paper.Drawing || paper.Drawn)
        return;
    paper.Stop = true;
    paper.Changed.wait(lock, [&] { return paper.Drawn; });
}

void TFileChild::ActionSaveGraphExecute()
{
    TGraph *graph = drawnGraph(*this);
    const QWidget *head = findChild<QWidget *>(QStringLiteral("Head"));
    if (!graph || !head)
        return;
    const QSize size = printgeo::GraphBitmapSize(PaintBox1->height(), head->height());
    if (size.width() <= 0 || PaintBox1->height() <= 0)
        return;

    if (m_bitmapDir.isEmpty())
        m_bitmapDir = DataDir;
    const QString chosen = askFileName(QStringLiteral("Save Graphik"),
        QDir(m_bitmapDir).filePath(QStringLiteral("*.bmp")), QStringLiteral("Bitmap *.bmp (*.bmp)"),
        false);
    if (chosen.isEmpty())
        return;
    m_bitmapDir = QFileInfo(chosen).absolutePath();
    const QString name = printgeo::BitmapFileName(chosen);

    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter painter(&bitmap);
        if (const QLabel *logo = findChild<QLabel *>(QStringLiteral("Logo")))
            painter.drawImage(QRect(0, 0, logo->width(), logo->height()), logo->pixmap().toImage());
        const auto same = [](int v) { return v; };
        for (const QLabel *label : { Header, DevSerialNo, DevUser })
            drawHeadLabel(painter, label, 0, same, same);
        painter.setViewport(0, head->height(), size.width(), size.height());
        graph->RenderTo(painter, size.width(), size.height());
    }
    QImageWriter writer(name, "bmp");
    if (!writer.write(bitmap)) {
        showError(QStringLiteral("Cannot create file %1\n%2").arg(name, writer.errorString()));
    }
}
