// Printing a data window to PDF files, read back with poppler's pdfinfo and pdftotext: pages,
// their orientation, the head on every page, the column heads repeated, the progress box, a
// cancelled print, a page too small for the table, and the printer set-up.
#include "DataFileGen.h"
#include "Devdat.h"
#include "FileModes.h"
#include "FilePrint.h"
#include "FileTable.h"
#include "FileVer.h"
#include "Filewin.h"
#include "Graph.h"
#include "InfoDlg.h"
#include "MainForm.h"
#include "Messages.h"
#include "ModalAnswerer.h"
#include "Named.h"
#include "QtPrint.h"
#include "QuitSignals.h"
#include "Registry.h"
#include "ScratchRegistry.h"
#include "Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <optional>

#include <sys/stat.h>

using testenv::named;

namespace {

struct PdfPage
{
    QSizeF size; // points
    bool landscape() const { return size.width() > size.height(); }
};

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::vector<PdfPage> pdfPages(const QString &file)
{
    const QString info = run(QStringLiteral("pdfinfo"),
        { QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("9999"),
            file });
    std::vector<PdfPage> pages;
    static const QRegularExpression size(
        QStringLiteral("^Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"),
        QRegularExpression::MultilineOption);
    for (auto match = size.globalMatch(info); match.hasNext();) {
        const auto m = match.next();
        pages.push_back({ QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) });
    }
    return pages;
}

// The text of one page without any blanks, so that the layout's spacing does not matter.
QString pdfText(const QString &file, int page)
{
    const QString p = QString::number(page);
    QString text = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-f"), p, QStringLiteral("-l"), p, file, QStringLiteral("-") });
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

QString squeezed(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        resetSettingsToDefaults();
        DataDir = m_dir.path();
        m_savedBox = InfoDlg;
        InfoDlg = &box;
        QObject::connect(&box, &TInfoDlg::infoChanged, &box,
            [this](const QString &text) { infos.append(text); });
        QPrinter *printer = Printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(1200);
        printer->setOutputFileName(QString());
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        form = std::make_unique<TMainForm>();
        form->setCommandLine({});
        form->resize(1000, 800);
        form->show();
    }
    void TearDown() override
    {
        form.reset();
        InfoDlg = m_savedBox;
        resetSettingsToDefaults();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The pages are written into the temporary folder until they are complete: while the
    // returned guard lives, that is this test's own (or Folder).
    [[nodiscard]] auto useOwnTemporaryFolder(const QString &Folder = QString())
    {
        QString folder = Folder;
        if (folder.isEmpty()) {
            QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
            folder = path(QStringLiteral("tmp"));
        }
        auto restore = qScopeGuard([tmp = qgetenv("TMPDIR")] { qputenv("TMPDIR", tmp); });
        qputenv("TMPDIR", QFile::encodeName(folder));
        return restore;
    }
    static QFileInfoList pageFiles()
    {
        return QDir(QDir::tempPath())
            .entryInfoList({ QStringLiteral("kestrova-*.pdf") }, QDir::Files);
    }
    // What the temporary folder holds of pages: an empty file counts too.
    static qint64 pagesBeingWritten()
    {
        qint64 size = 0;
        for (const QFileInfo &file : pageFiles())
            size += file.size() + 1;
        return size;
    }

    // A window on a file of one session: a header row and Rows - 1 time stamps.
    TFileChild *open(int rows, uint8_t view, const QString &name = QStringLiteral("a.GDF"))
    {
        DataFileShape shape;
        shape.sessions = 1;
        shape.rows = rows - 1;
        makeDevice(shape)->SaveToFile(path(name));
        FileOpenMode = view;
        form->OpenDataFile(path(name));
        QMdiSubWindow *window = named<QMdiArea>(form.get(), "ClientArea")->activeSubWindow();
        auto *child = window ? qobject_cast<TFileChild *>(window->widget()) : nullptr;
        if (child) {
            child->setFileNameDialog([this](QWidget *, const QString &title,
                                         const QString &proposed, const QString &, bool) {
                asked.append(title + QLatin1Char('|') + proposed);
                return answer;
            });
        }
        return child;
    }

    // The graph of a file of one session of Rows noisy rows, whose print goes to Pdf.
    TFileChild *openGraph(int rows, const QString &name, const QString &pdf)
    {
        DataFileShape shape;
        shape.sessions = 1;
        shape.rows = rows;
        makeDevice(shape)->SaveToFile(path(name));
        FileOpenMode = 0;
        form->OpenDataFile(path(name));
        auto *child = qobject_cast<TFileChild *>(
            named<QMdiArea>(form.get(), "ClientArea")->activeSubWindow()->widget());
        if (child)
            child->setFileNameDialog([pdf](QWidget *, const QString &, const QString &,
                                         const QString &, bool) { return pdf; });
        return child;
    }

    // A page of the table's orientation that holds exactly Rows data rows.
    static void pageForRows(TFileChild *child, int rows)
    {
        QPrinter *printer = Printer();
        printer->setPageMargins(QMarginsF(0, 0, 0, 0));
        printgeo::TPrintInput in;
        const TTableView *table = named<TTableView>(child, "DrawGrid1");
        in.FixedRows = table->fixedRows();
        in.RowHeight = table->defaultRowHeight();
        in.HeadHeight = 53;
        in.ScreenPpi = child->logicalDpiY();
        in.PrinterPpi = printer->logicalDpiY();
        const printgeo::TPrintGeometry g = printgeo::PrintGeometry(in);
        // Half a row to spare on either side keeps the rounding of points out of the count.
        const double pixels = g.Header + rows * g.Step + g.Step / 2.0;
        const double points = pixels * 72.0 / in.PrinterPpi;
        printer->setPageSize(QPageSize(QSizeF(points * 0.99, points), QPageSize::Point,
            QStringLiteral("test"), QPageSize::ExactMatch));
        printer->setPageOrientation(QPageLayout::Portrait);
    }

    // The texts of data row Row as the table shows them, without blanks.
    static QString rowText(TFileChild *child, int column, int row)
    {
        int level = 0;
        char align = 'N';
        QString text;
        child->Device()->GetCellText(column, row, level, align, text);
        return squeezed(text);
    }

    QTemporaryDir m_dir;
    TInfoDlg box;
    TInfoDlg *m_savedBox = nullptr;
    QStringList infos;
    QStringList asked;
    QString answer;
    std::unique_ptr<TMainForm> form;
};

TEST_F(PrintTest, TablePagesRepeatTheHeadAndTheColumnHeads)
{
    TFileChild *child = open(45, 1);
    ASSERT_TRUE(child);
    const TTableView *table = named<TTableView>(child, "DrawGrid1");
    ASSERT_EQ(table->tableModel()->rowCount(), 45);
    ASSERT_TRUE(table->isVisible());
    pageForRows(child, 20);
    answer = path(QStringLiteral("table")); // ".pdf" is added
    ModalAnswerer answerer;

    named<QAction>(child, "ActionPrint")->trigger();

    EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join(' ').toStdString();
    EXPECT_EQ(asked, QStringList({ "Print to file|" + path(QStringLiteral("a.pdf")) }));
    const QString pdf = path(QStringLiteral("table.pdf"));
    const std::vector<PdfPage> pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(infos,
        QStringList(
            { "", "Print: a.GDF Page: 1", "Print: a.GDF Page: 2", "Print: a.GDF Page: 3" }));
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.isModal());

    QStringList heads;
    for (int c = 0; c < table->ColCount(); ++c) {
        for (int kind = 1; kind <= 2; ++kind) {
            int style = 0;
            int colour = 0;
            QString text;
            child->Device()->GetHeaderCellText(c, kind, style, colour, text);
            if (!squeezed(text).isEmpty())
                heads.append(squeezed(text));
        }
    }
    ASSERT_FALSE(heads.isEmpty());
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(pages[size_t(p - 1)].landscape());
        const QString text = pdfText(pdf, p);
        for (const char *name : { "Header", "DevSerialNo", "DevUser" }) {
            const QLabel *label = named<QLabel>(child, name);
            ASSERT_FALSE(label->text().isEmpty());
            EXPECT_TRUE(text.contains(squeezed(label->text()))) << label->text().toStdString();
        }
        for (const QString &head : heads)
            EXPECT_TRUE(text.contains(head)) << head.toStdString();
        // The first and the last row of the page, and the row after it not.
        const int first = (p - 1) * 20;
        const int last = std::min(first + 19, 44);
        EXPECT_TRUE(text.contains(rowText(child, 0, first + (first == 0 ? 1 : 0))));
        EXPECT_TRUE(text.contains(rowText(child, 0, last)));
        if (last < 44) {
            EXPECT_FALSE(text.contains(rowText(child, 0, last + 1)));
        }
    }
    // Only the remaining rows on the last page.
    const QString lastPage = pdfText(pdf, 3);
    EXPECT_FALSE(lastPage.contains(rowText(child, 0, 39)));
}

TEST_F(PrintTest, TableOrientationFollowsItsSetting)
{
    TFileChild *child = open(10, 1);
    ASSERT_TRUE(child);
    TableOrientation = 1;
    answer = path(QStringLiteral("wide.pdf"));
    named<QAction>(child, "ActionPrint")->trigger();
    const std::vector<PdfPage> pages = pdfPages(answer);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].landscape());
}

TEST_F(PrintTest, PageTooSmallForTheTableIsToldAndNothingPrinted)
{
    TFileChild *child = open(10, 1);
    ASSERT_TRUE(child);
    Printer()->setPageMargins(QMarginsF(0, 0, 0, 0));
    Printer()->setPageSize(
        QPageSize(QSizeF(60, 40), QPageSize::Point, QStringLiteral("tiny"), QPageSize::ExactMatch));
    answer = path(QStringLiteral("tiny.pdf"));
    ModalAnswerer answerer;
    named<QAction>(child, "ActionPrint")->trigger();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(QStringLiteral("too small")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_FALSE(box.isVisible());
}

TEST_F(PrintTest, CancelFromTheProgressBoxLeavesNoFile)
{
    TFileChild *child = open(45, 1);
    ASSERT_TRUE(child);
    pageForRows(child, 20);
    answer = path(QStringLiteral("cancelled.pdf"));
    const auto cancelling
        = QObject::connect(&box, &TInfoDlg::infoChanged, &box, [this](const QString &text) {
              if (text.endsWith(QLatin1String("Page: 2")))
                  if (auto *cancel = box.findChild<QPushButton *>(QStringLiteral("CancelBtn")))
                      cancel->click();
          });
    named<QAction>(child, "ActionPrint")->trigger();
    EXPECT_EQ(infos.last(), QStringLiteral("Print: a.GDF Page: 2"));
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_FALSE(box.isVisible());

    // The next print runs in full again.
    QObject::disconnect(cancelling);
    infos.clear();
    named<QAction>(child, "ActionPrint")->trigger();
    EXPECT_EQ(pdfPages(answer).size(), 3u);
}

TEST_F(PrintTest, FailuresAreToldWithTheFileAndTheBoxGoes)
{
    TFileChild *child = open(10, 1);
    ASSERT_TRUE(child);
    ModalAnswerer answerer;

    // The question cancelled: nothing at all.
    answer.clear();
    named<QAction>(child, "ActionPrint")->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_TRUE(infos.isEmpty());

    answer = path(QStringLiteral("missing/x.pdf"));
    named<QAction>(child, "ActionPrint")->trigger();
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(answer)) << answerer.messages[0].toStdString();
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(box.isModal());
}

// A print into a shared folder is for others to read: the finished file has the permissions
// any new file gets under the user's umask, or keeps those and the group of the file it
// replaces (through a link the link stays and its file is replaced), as a bitmap or a saved
// data file does. Only the pages being written stay the user's alone. The temporary folder may
// lie on the file system of the print or on another one (then the whole file is copied over).
TEST_F(PrintTest, FinishedPrintTakesTheModeOfANewFileOrOfTheFileItReplaces)
{
    using testenv::fileMode;
    TFileChild *child = open(10, 2);
    ASSERT_TRUE(child);
    pageForRows(child, 20);
    std::vector<QString> folders { QString() };
    // A folder on another file system, where the machine has one (shared memory).
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/kestrova-print-XXXXXX"));
    struct stat ours {};
    struct stat theirs {};
    if (elsewhere.isValid() && ::stat(QFile::encodeName(m_dir.path()).constData(), &ours) == 0
        && ::stat(QFile::encodeName(elsewhere.path()).constData(), &theirs) == 0
        && ours.st_dev != theirs.st_dev)
        folders.push_back(elsewhere.path());
    const gid_t spare = testenv::spareGroup(); // the replaced files' group, where there is one

    // What the temporary folder holds of pages while the graph page goes out.
    std::mutex seenLock;
    std::vector<unsigned> pagesSeen;
    SetPageOutHook([&] {
        std::lock_guard lock(seenLock);
        for (const QFileInfo &file : pageFiles())
            pagesSeen.push_back(fileMode(file.filePath()));
    });
    const auto noHook = qScopeGuard([] { SetPageOutHook({}); });

    enum Target { New, Replaced, ReplacedOpen, ThroughLink };
    struct Case
    {
        mode_t umask;
        Target target;
    };
    int n = 0;
    for (const QString &folder : folders) {
        const auto restoreTmp = useOwnTemporaryFolder(folder);
        for (const Case &c : { Case { 022, New }, Case { 077, New }, Case { 027, New },
                 Case { 022, Replaced }, Case { 077, Replaced }, Case { 077, ReplacedOpen },
                 Case { 022, ThroughLink }, Case { 077, ThroughLink } }) {
            SCOPED_TRACE(QStringLiteral("temporary folder '%1', umask %2, target %3")
                             .arg(folder)
                             .arg(c.umask, 3, 8, QLatin1Char('0'))
                             .arg(int(c.target))
                             .toStdString());
            const testenv::UmaskGuard umask(c.umask);
            ++n;
            answer = path(QStringLiteral("print%1.pdf").arg(n));
            QString written = answer; // the file that holds the print
            unsigned expected = 0;
            gid_t group = ::getegid();
            if (c.target == New) {
                QFile plain(path(QStringLiteral("plain%1").arg(n)));
                ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
                expected = fileMode(plain.fileName());
                group = testenv::fileGroup(plain.fileName());
            } else {
                expected = c.target == ReplacedOpen ? 0644 : 0640;
                if (c.target == ThroughLink) {
                    written = path(QStringLiteral("real%1.pdf").arg(n));
                    ASSERT_TRUE(QFile::link(written, answer));
                }
                QFile old(written);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                ASSERT_EQ(old.write("old"), 3);
                old.close();
                const QByteArray name = QFile::encodeName(written);
                if (spare != gid_t(-1) && ::chown(name.constData(), uid_t(-1), spare) == 0)
                    group = spare;
                ASSERT_EQ(::chmod(name.constData(), expected), 0);
            }
            pagesSeen.clear();
            ModalAnswerer answerer;
            named<QAction>(child, "ActionPrint")->trigger();
            EXPECT_TRUE(answerer.messages.isEmpty()) << answerer.messages.join(' ').toStdString();
            EXPECT_EQ(pdfPages(written).size(), 2u);
            EXPECT_EQ(fileMode(written), expected)
                << std::oct << fileMode(written) << " instead of " << expected;
            EXPECT_EQ(testenv::fileGroup(written), group);
            EXPECT_EQ(QFileInfo(answer).isSymLink(), c.target == ThroughLink);
            EXPECT_EQ(pagesSeen, std::vector<unsigned>({ 0600u }));
            EXPECT_TRUE(pageFiles().isEmpty());
        }
    }
    // Nor does a copy stay beside the prints.
    EXPECT_EQ(QDir(m_dir.path()).entryList({ QStringLiteral(".*") }, QDir::Files | QDir::Hidden),
        QStringList());
}

TEST_F(PrintTest, PrinterSetupShowsTheDialogOnTheProgramsPrinter)
{
    auto *setUp = testenv::named<QAction>(form.get(), "ActionSetUpPrint");
    ASSERT_TRUE(setUp->isEnabled());
    ModalAnswerer answerer;
    QPrinter *shown = nullptr;
    QString title;
    answerer.onDialog = [&](QWidget *dialog) {
        if (auto *print = qobject_cast<QPrintDialog *>(dialog)) {
            shown = print->printer();
            title = print->windowTitle();
        }
        if (auto *modal = qobject_cast<QDialog *>(dialog))
            modal->reject();
        else
            dialog->close();
    };
    setUp->trigger();
    EXPECT_EQ(shown, Printer());
    EXPECT_EQ(title, QStringLiteral("Printer setup"));
}

TEST_F(PrintTest, GraphAndTableAreTwoJobsEachInItsOrientation)
{
    struct Case
    {
        uint8_t view; // 0 graph, 2 both
        int tablePages;
    };
    for (const Case &c : { Case { 0, 0 }, Case { 2, 3 } }) {
        SCOPED_TRACE(int(c.view));
        QDir(m_dir.path()).mkdir(QStringLiteral("a%1").arg(c.view));
        infos.clear();
        TFileChild *child = open(45, c.view, QStringLiteral("a%1/a.GDF").arg(c.view));
        ASSERT_TRUE(child);
        ASSERT_TRUE(named<QWidget>(child, "PaintBox1")->isVisible());
        pageForRows(child, 20);
        answer = path(QStringLiteral("view%1.pdf").arg(c.view));
        ModalAnswerer answerer;
        named<QAction>(child, "ActionPrint")->trigger();
        EXPECT_TRUE(answerer.messages.isEmpty());

        const std::vector<PdfPage> pages = pdfPages(answer);
        ASSERT_EQ(pages.size(), size_t(1 + c.tablePages));
        // The graph job in landscape (GraphOrientation 1), the table in portrait.
        EXPECT_TRUE(pages[0].landscape());
        for (size_t p = 1; p < pages.size(); ++p)
            EXPECT_FALSE(pages[p].landscape()) << p;
        QStringList expected { "", "Print Graph: a.GDF" };
        for (int p = 1; p <= c.tablePages; ++p)
            expected.append(QStringLiteral("Print: a.GDF Page: %1").arg(p));
        EXPECT_EQ(infos, expected);
        const QString graphPage = pdfText(answer, 1);
        EXPECT_TRUE(graphPage.contains(squeezed(named<QLabel>(child, "Header")->text())));
        EXPECT_TRUE(graphPage.contains(squeezed(named<QLabel>(child, "DevUser")->text())));
        // No table on the graph's page.
        EXPECT_FALSE(graphPage.contains(rowText(child, 0, 5)));
        if (c.tablePages > 0) {
            EXPECT_TRUE(pdfText(answer, 2).contains(rowText(child, 0, 5)));
        }
        child->parentWidget()->close();
    }
}

TEST_F(PrintTest, GraphOnPaperIsDrawnFromItsReducedCurves)
{
    // A printed graph of many rows holds about as much as its page has pixel columns, not a
    // segment per row. Without symbols (noisy data would get one at almost every point) the
    // file is the lines alone.
    SymSize = 0;
    TFileChild *child
        = openGraph(200000, QStringLiteral("big.GDF"), path(QStringLiteral("big.pdf")));
    ASSERT_TRUE(child);
    Printer()->setResolution(300);
    named<QAction>(child, "ActionPrint")->trigger();
    Printer()->setResolution(1200);
    const qint64 size = QFileInfo(path(QStringLiteral("big.pdf"))).size();
    EXPECT_GT(size, 0);
    // 3 curves x 200 000 rows as plain segments would be about 4 MB; their reduction to some
    // 2000 pixel columns about 0.3 MB.
    EXPECT_LT(size, 1000000);
}

TEST_F(PrintTest, CancelDuringALongGraphPageEndsAtOnceAndLeavesNoFile)
{
    // A noisy file has a symbol due at almost every row: its graph page takes seconds.
    const QString pdf = path(QStringLiteral("noisy.pdf"));
    TFileChild *child = openGraph(120000, QStringLiteral("noisy.GDF"), pdf);
    ASSERT_TRUE(child);
    // The pages are written into the temporary folder until they are complete: this test's own.
    const auto restoreTmp = useOwnTemporaryFolder();
    auto *cancel = box.findChild<QPushButton *>(QStringLiteral("CancelBtn"));
    ASSERT_TRUE(cancel);
    QApplication::processEvents(); // the screen's graph is drawn before anyone prints it

    // Cancel as the page begins (the curves are walked), a while into it (their symbols are
    // drawn), and while the drawn page goes into the file; last, the window closes during the
    // page. The program answers all the while: a timer ticks.
    struct Case
    {
        const char *when;
        std::function<bool(int ticks)> now;
        bool closeWindow = false;
    } cases[] = {
        { "at once", [](int ticks) { return ticks == 3; } },
        { "a while in", [](int ticks) { return ticks == 25; } },
        { "going out", [&](int) { return pagesBeingWritten() > 100000; } },
        { "window closed", [](int ticks) { return ticks == 15; }, true },
    };
    QPointer<QWidget> window = child->parentWidget();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        QElapsedTimer clock;
        qint64 cancelledAt = -1;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, &box, [&] {
            if (cancelledAt < 0 && c.now(++ticks)) {
                cancelledAt = clock.elapsed();
                if (c.closeWindow)
                    window->close();
                else
                    cancel->click();
            }
        });
        const auto started
            = QObject::connect(&box, &TInfoDlg::infoChanged, &box, [&](const QString &text) {
                  if (text.startsWith(QLatin1String("Print Graph"))) {
                      clock.start();
                      ticker.start();
                  }
              });
        named<QAction>(child, "ActionPrint")->trigger();
        const qint64 endedAt = clock.elapsed();
        ticker.stop();
        QObject::disconnect(started);

        ASSERT_GE(cancelledAt, 0) << "the program did not answer during the page";
        // Half a second is the aim; a loaded machine gets room.
        EXPECT_LT(endedAt - cancelledAt, 2000);
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_FALSE(box.isVisible());
        // A page that was going out is ended aside, and then nothing of the pages is left.
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrintPagesGoingOut(); }, 120000));
        EXPECT_EQ(pagesBeingWritten(), 0);
    }
    EXPECT_TRUE(window.isNull());
}

// Holds the first graph page that begins to go out until the test lets it go, or until half
// a minute has passed: whatever waited for that page sees it let go by the clock.
class PageOutGate
{
public:
    PageOutGate()
    {
        SetPageOutHook([this] { hold(); });
    }
    ~PageOutGate()
    {
        open();
        SetPageOutHook({});
    }
    bool holding()
    {
        std::lock_guard lock(m_lock);
        return m_holding;
    }
    void open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    void hold()
    {
        std::unique_lock lock(m_lock);
        if (m_used)
            return;
        m_used = true;
        m_holding = true;
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
        m_holding = false;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_used = false;
    bool m_holding = false;
    bool m_open = false;
};

TEST_F(PrintTest, AfterACancelWhileThePageGoesOutTheWindowAnswersAtOnce)
{
    // A graph page cancelled while it goes out is left to end by itself. Meanwhile a new
    // print, the printer set-up and the end of the program go ahead without it, and its
    // pages do not stay behind.
    const auto restoreTmp = useOwnTemporaryFolder();
    const QPageLayout layout = Printer()->pageLayout();

    enum class Next { Print, SetUp, Exit };
    for (const Next next : { Next::Print, Next::SetUp, Next::Exit }) {
        SCOPED_TRACE(int(next));
        const QString first = path(QStringLiteral("first%1.pdf").arg(int(next)));
        TFileChild *child = openGraph(2000, QStringLiteral("g%1.GDF").arg(int(next)), first);
        ASSERT_TRUE(child);
        PageOutGate gate;
        auto *cancel = box.findChild<QPushButton *>(QStringLiteral("CancelBtn"));
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &box, [&] {
            if (gate.holding())
                cancel->click();
        });
        ticker.start();
        named<QAction>(child, "ActionPrint")->trigger();
        ticker.stop();
        ASSERT_TRUE(gate.holding());
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(QFile::exists(first));
        EXPECT_EQ(pageFiles().size(), 1);

        bool heldMeanwhile = false;
        if (next == Next::Print) {
            const QString second = path(QStringLiteral("second.pdf"));
            child->setFileNameDialog(
                [&](QWidget *, const QString &, const QString &, const QString &, bool) {
                    heldMeanwhile = gate.holding();
                    return second;
                });
            named<QAction>(child, "ActionPrint")->trigger();
            EXPECT_EQ(pdfPages(second).size(), 1u);
        } else if (next == Next::SetUp) {
            // The set-up shows a printer as the cancelled print left it: its file and page.
            ModalAnswerer answerer;
            QString file;
            QPageLayout shown;
            answerer.onDialog = [&](QWidget *dialog) {
                if (auto *print = qobject_cast<QPrintDialog *>(dialog)) {
                    heldMeanwhile = gate.holding();
                    file = print->printer()->outputFileName();
                    shown = print->printer()->pageLayout();
                }
                if (auto *modal = qobject_cast<QDialog *>(dialog))
                    modal->reject();
                else
                    dialog->close();
            };
            named<QAction>(form.get(), "ActionSetUpPrint")->trigger();
            EXPECT_EQ(file, first);
            EXPECT_TRUE(shown.pageSize().isEquivalentTo(layout.pageSize()));
            EXPECT_EQ(
                shown.margins(QPageLayout::Millimeter), layout.margins(QPageLayout::Millimeter));
            EXPECT_EQ(Printer()->resolution(), 1200);
            EXPECT_EQ(Printer()->outputFormat(), QPrinter::PdfFormat);
        } else {
            ModalAnswerer answerer;
            named<QAction>(form.get(), "ActionTerminate")->trigger();
            EXPECT_TRUE(answerer.messages.isEmpty());
            EXPECT_FALSE(form->isVisible());
            // The program's end: the page still goes out, its file is gone already.
            EXPECT_TRUE(EndPrintsAtExit());
            heldMeanwhile = gate.holding();
            EXPECT_EQ(pageFiles().size(), 0);
        }
        EXPECT_TRUE(heldMeanwhile) << "waited for the cancelled page";

        gate.open();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrintPagesGoingOut(); }, 120000));
        EXPECT_EQ(pageFiles().size(), 0);
        EXPECT_FALSE(QFile::exists(first));
    }
}

// A signal that ends the program (a shutdown, a kill) while a graph page is drawn or goes out
// ends it as Exit does: the event loop ends at once, the placement is written, the chosen file
// is not written, and at the program's end no pages stay in the temporary folder, also of a
// page that still goes out then.
TEST_F(PrintTest, ASignalDuringAPrintEndsTheProgramAndLeavesNoFile)
{
    const auto restoreVersion = qScopeGuard([] {
        delete FileVer;
        FileVer = nullptr;
    });
    FileVer = new TFileVer(QString()); // names the key the placement goes under
    FileVer->CompanyName = QStringLiteral("Zel");
    FileVer->OriginalFilename = QStringLiteral("KestrovaII");
    FileVer->FileVersion = QStringLiteral("4.1.3.54");
    const auto restoreTmp = useOwnTemporaryFolder();

    // The signal comes a while into the drawing, as the drawn page goes into the file, and
    // while the page is held as it begins to go out, so that it still goes out at the end.
    struct Case
    {
        const char *when;
        std::function<bool(int ticks, PageOutGate *gate)> now;
        bool hold = false;
    } cases[] = {
        { "drawing", [](int ticks, PageOutGate *) { return ticks == 15; } },
        { "going out", [&](int, PageOutGate *) { return pagesBeingWritten() > 100000; } },
        { "held going out", [](int, PageOutGate *gate) { return gate->holding(); }, true },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        ++n;
        std::optional<PageOutGate> gate;
        if (c.hold)
            gate.emplace();
        form = std::make_unique<TMainForm>();
        form->setCommandLine({});
        form->show();
        form->move(30 + 10 * n, 40 + 5 * n);
        form->resize(900 + n, 700 + n);
        const QRect placed(form->x(), form->y(), form->width(), form->height());
        const QString pdf = path(QStringLiteral("signalled%1.pdf").arg(n));
        TFileChild *child
            = openGraph(c.hold ? 2000 : 120000, QStringLiteral("signalled%1.GDF").arg(n), pdf);
        ASSERT_TRUE(child);
        QApplication::processEvents(); // the screen's graph is drawn before anyone prints it

        QuitSignals quitSignals;
        ASSERT_TRUE(quitSignals.isValid());
        QObject::connect(
            &quitSignals, &QuitSignals::received, form.get(), [this] { form->endUnattended(); });
        QElapsedTimer clock;
        qint64 signalledAt = -1;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, &box, [&] {
            if (signalledAt < 0 && c.now(++ticks, gate ? &*gate : nullptr)) {
                signalledAt = clock.elapsed();
                std::raise(SIGTERM);
            }
        });
        const auto started
            = QObject::connect(&box, &TInfoDlg::infoChanged, &box, [&](const QString &text) {
                  if (text.startsWith(QLatin1String("Print Graph"))) {
                      clock.start();
                      ticker.start();
                  }
              });
        QTimer::singleShot(0, child, [child] { named<QAction>(child, "ActionPrint")->trigger(); });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        deadline.start(120000);
        EXPECT_EQ(QApplication::exec(), 0);
        const qint64 endedAt = clock.elapsed();
        ticker.stop();
        QObject::disconnect(started);
        setUnattendedEnd(false);

        ASSERT_GE(signalledAt, 0) << "the program did not answer during the page";
        // Half a second is the aim; a loaded machine gets room.
        EXPECT_LT(endedAt - signalledAt, 2000);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(box.isVisible());
        form.reset();
        EXPECT_EQ(testenv::storedPlacement(), placed);
        // The end of the program: what still goes out is not waited for, its pages are gone.
        const bool stillGoingOut = EndPrintsAtExit();
        EXPECT_TRUE(stillGoingOut || !c.hold);
        EXPECT_EQ(pagesBeingWritten(), 0);
        EXPECT_FALSE(QFile::exists(pdf));

        gate.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return !PrintPagesGoingOut(); }, 120000));
        EXPECT_EQ(pagesBeingWritten(), 0);
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

TEST_F(PrintTest, BitmapIsTheHeadAboveTheGraph)
{
    TFileChild *child = open(45, 0);
    ASSERT_TRUE(child);
    named<QMdiArea>(form.get(), "ClientArea")->activeSubWindow()->resize(700, 500);
    QApplication::processEvents();
    const int h = named<QWidget>(child, "PaintBox1")->height();
    ASSERT_GT(h, 100);
    const QSize size = printgeo::GraphBitmapSize(h, 53);

    answer = path(QStringLiteral("graph.png"));
    ModalAnswerer answerer;
    named<QAction>(child, "ActionSaveGraph")->trigger();
    EXPECT_TRUE(answerer.messages.isEmpty());
    EXPECT_EQ(asked, QStringList({ "Save Graphik|" + path("*.bmp") }));
    EXPECT_FALSE(QFile::exists(answer));
    const QImage bitmap(path(QStringLiteral("graph.bmp")), "BMP");
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), size);

    // Below the head: exactly the graph, at 4:3.
    QImage graph(size.width(), h, QImage::Format_RGB32);
    graph.fill(Qt::white);
    {
        QPainter painter(&graph);
        child->Graph()->RenderTo(painter, graph.width(), graph.height());
    }
    EXPECT_TRUE(bitmap.copy(0, 53, size.width(), h).convertToFormat(QImage::Format_RGB32) == graph);
    // The head: the logo at the top left, the labels' ink right of it.
    const QImage head = bitmap.copy(0, 0, size.width(), 53).convertToFormat(QImage::Format_RGB32);
    int logoInk = 0;
    int labelInk = 0;
    for (int y = 0; y < 53; ++y)
        for (int x = 0; x < size.width(); ++x)
            if (head.pixel(x, y) != qRgb(255, 255, 255))
                ++(x < 49 ? logoInk : labelInk);
    EXPECT_GT(logoInk, 200);
    EXPECT_GT(labelInk, 200);

    // The next bitmap of this window starts in the folder of the last; a file that cannot be
    // written is named.
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    answer = path(QStringLiteral("sub/second"));
    named<QAction>(child, "ActionSaveGraph")->trigger();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("sub/second.bmp"))));
    answer = path(QStringLiteral("gone/third.bmp"));
    named<QAction>(child, "ActionSaveGraph")->trigger();
    EXPECT_EQ(asked.mid(1),
        QStringList({ "Save Graphik|" + path("*.bmp"), "Save Graphik|" + path("sub/*.bmp") }));
    ASSERT_EQ(answerer.messages.size(), 1);
    EXPECT_TRUE(answerer.messages[0].contains(answer));

    // Cancelled: nothing written, the folder kept.
    answer.clear();
    named<QAction>(child, "ActionSaveGraph")->trigger();
    EXPECT_EQ(asked.last(), "Save Graphik|" + path("gone/*.bmp"));
}

// The save dialog itself opens in the proposed folder with the proposed name in its name
// field: for a bitmap the pattern "*.bmp", which also lists the bitmaps there.
TEST(SaveFileNameDialogTest, OpensWithTheProposedFolderAndName)
{
    QTemporaryDir dir;
    QString shownName;
    QString shownFolder;
    ModalAnswerer answerer;
    answerer.onDialog = [&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        shownFolder = dialog->directory().absolutePath();
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            shownName = name->text();
        dialog->reject();
    };
    EXPECT_EQ(SaveFileNameDialog(nullptr, QStringLiteral("Save Graphik"),
                  QDir(dir.path()).filePath(QStringLiteral("*.bmp")),
                  QStringLiteral("Bitmap *.bmp (*.bmp)"), false),
        QString());
    EXPECT_EQ(shownName, QStringLiteral("*.bmp"));
    EXPECT_EQ(shownFolder, QDir(dir.path()).absolutePath());
}

} // namespace
