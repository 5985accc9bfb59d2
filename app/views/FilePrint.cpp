// Printing of the data-file window and the bitmap of its graph.
#include "FilePrint.h"

#include "Devdat.h"
#include "FileTable.h"
#include "FileVer.h"
#include "FormatText.h"
#include "Filewin.h"
#include "Graph.h"
#include "InfoDlg.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>

#include <cmath>
#include <memory>

// ---- The program's printer -----------------------------------------------------------------

namespace {

QPrinter *g_printer = nullptr;

void releasePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}

} // namespace

QPrinter *Printer()
{
    if (!g_printer) {
        g_printer = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(releasePrinter);
    }
    return g_printer;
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
    QPainter Painter;
    int ScreenPpiX = 96;
    int ScreenPpiY = 96;
    int PpiX = 600;
    int PpiY = 600;
    printgeo::TPrintGeometry Geometry;
    std::vector<int> Widths; // the grid's columns in printer pixels
    bool VertLines = false;
    bool HorzLines = false;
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
    m_job->Painter.drawImage(
        QRect(0, 0, PrnScaleX(logo->width()), PrnScaleY(logo->height())), Bitmap);
}

void TFileChild::PrintPageHeader(bool WithHeads)
{
    if (!m_job)
        return;
    QPainter &painter = m_job->Painter;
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
    QPainter &painter = m_job->Painter;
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

void TFileChild::ActionPrintExecute()
{
    if (m_job)
        return;
    QPrinter *printer = Printer();
    TGraph *graph = drawnGraph(*this);
    const bool graphJob = graph && PaintBox1->isVisibleTo(this);
    const bool tableJob = !graphJob || DrawGrid1->isVisibleTo(this);
    const QWidget *head = findChild<QWidget *>(QStringLiteral("Head"));
    const int headHeight = head ? head->height() : 0;
    const QString caption = windowTitle();

    auto job = std::make_unique<TPrintJob>();
    job->Printer = printer;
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
    input.HeadHeight = headHeight;
    input.GridRows = input.FixedRows + (m_device ? DrawGrid1->tableModel()->rowCount() : 0);
    input.HorzLines = job->HorzLines;
    input.ScreenPpi = job->ScreenPpiY;
    input.PrinterPpi = job->PpiY;
    job->Geometry = printgeo::PrintGeometry(input);
    if (tableJob && job->Geometry.RowsPerPage <= 0) {
        showError(QStringLiteral("The page is too small for the table: the page header and one "
                                 "row do not fit on it.\nChoose a larger paper in the printer "
                                 "setup."));
        return;
    }
    for (int c = 0; c < DrawGrid1->ColCount(); ++c)
        job->Widths.push_back(
            printgeo::PrnScale(DrawGrid1->ColWidth(c), job->ScreenPpiX, job->PpiX));

    // A PDF printer writes a file: each print asks for its own, so that one print does not
    // replace the last. Graph and table go into that one file, each page in its orientation.
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        const QString last = printer->outputFileName();
        const QString folder = last.isEmpty() ? DataDir : QFileInfo(last).absolutePath();
        const QString proposed
            = QDir(folder).filePath(QFileInfo(caption).completeBaseName() + QLatin1String(".pdf"));
        QString name = askFileName(
            QStringLiteral("Print to file"), proposed, QStringLiteral("PDF *.pdf (*.pdf)"), true);
        if (name.isEmpty())
            return;
        if (QFileInfo(name).suffix().isEmpty())
            name += QLatin1String(".pdf");
        printer->setOutputFileName(name);
    }
    const QString target = toFile ? printer->outputFileName() : printer->printerName();
    printer->setDocName(caption);

    std::unique_ptr<TInfoDlg> ownBox;
    TInfoDlg *box = InfoDlg;
    if (!box) {
        ownBox = std::make_unique<TInfoDlg>(this);
        box = ownBox.get();
    }
    box->setAppName(
        FileVer ? FileVer->CompanyName + QLatin1Char(' ') + FileVer->FileDescription : QString());
    box->setInfo(QString());
    box->setCancelable(true);
    // While the pages go out only the box takes input: its Cancel button.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();

    QPointer<TFileChild> self(this);
    QPointer<TInfoDlg> boxAlive(box);
    TPrintJob *running = job.get();
    m_job = running;
    const auto cleanUp = qScopeGuard([&] {
        if (running->Painter.isActive())
            running->Painter.end();
        if (boxAlive) {
            boxAlive->hide();
            boxAlive->setCancelable(false);
            boxAlive->setWindowModality(Qt::NonModal);
        }
        if (self)
            m_job = nullptr;
    });

    QPainter &painter = job->Painter;
    bool failed = false;
    const auto fail = [&] {
        failed = true;
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        if (self)
            showError(QStringLiteral("Cannot print to %1").arg(target));
    };
    const auto begin = [&](int setting) {
        if (painter.isActive()) {
            // The next page of the same file, in the orientation of the next job.
            printer->setPageOrientation(orientation(setting));
            if (!printer->newPage()) {
                fail();
                return false;
            }
            return true;
        }
        printer->setPageOrientation(orientation(setting));
        if (!painter.begin(printer)) {
            fail();
            return false;
        }
        return true;
    };
    const auto end = [&] {
        if (!painter.end()) {
            fail();
            return false;
        }
        return true;
    };
    // Between pages the box's Cancel is heard; a window that went meanwhile ends the print.
    const auto stopped = [&] {
        QCoreApplication::processEvents();
        if (self && !box->cancelled())
            return false;
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        if (toFile)
            QFile::remove(target);
        return true;
    };

    if (graphJob) {
        if (!begin(GraphOrientation))
            return;
        box->setInfo(formatText("Print Graph: %s", { caption }));
        box->repaint();
        PrintPageHeader(false);
        painter.save();
        painter.setViewport(0, PrnScaleY(headHeight + 10), printer->width(), printer->height());
        graph->RenderTo(painter, printer->width(), printer->height());
        painter.restore();
        if (stopped())
            return;
        if (!tableJob || !toFile) {
            if (!end())
                return;
        }
        if (!tableJob)
            return;
    }

    if (!begin(TableOrientation))
        return;
    const printgeo::TPrintGeometry &g = job->Geometry;
    // A table without data rows still gets its page of heads.
    const int pages = std::max(1, g.Pages);
    for (int p = 1; p <= pages; ++p) {
        box->setInfo(formatText("Print: %s Page: %d", { caption })
                         .replace(QLatin1String("%d"), QString::number(p)));
        box->repaint();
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
        if (stopped())
            return;
        if (p < pages && !printer->newPage()) {
            fail();
            return;
        }
    }
    if (!failed)
        end();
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
    const QString chosen = askFileName(
        QStringLiteral("Save Graphik"), m_bitmapDir, QStringLiteral("Bitmap *.bmp (*.bmp)"), false);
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
