// Registration of the data-file types in a scratch home: the files the desktop reads, the test
// whether this executable is the default, the question at the first activation, the failures
// told, and a desktop open that reaches the running program.
#include "DdeServer.h"
#include "DesktopFileTypes.h"
#include "FileTypeReg.h"
#include "Registry.h"
#include "Settings.h"
#include "stdZelDlg.h"

#include "ModalAnswerer.h"
#include "ProgramProcess.h"
#include "QtPrint.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

namespace {

// The folder name holds a space, so the Exec line has to quote the program, and its capital
// letters give the lower-cased path used further down something to differ in.
const QString kExe = QStringLiteral("/opt/Zel Soft/bin/KestrovaII");

// A file that is missing or can't be opened gives an empty array, so a contains() check on it
// fails like one on wrong content. A test that must tell the two apart has to ask for the file
// itself.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Missing parent folders are made first and old content is replaced. ASSERT_TRUE needs a void
// function and leaves only this helper, so the calling test runs on after a failed open.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class Registration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clean();
        resetSettingsToDefaults();
        setRegisteredExecutable(kExe);
    }
    // The dialog is deleted here as well, so a test that leaves early by an ASSERT doesn't hand it
    // on to the next one. A test that deletes it itself must set the pointer to null, or it would
    // be deleted twice.
    void TearDown() override
    {
        setRegisteredExecutable(QString());
        delete stdZelDlg;
        stdZelDlg = nullptr;
        clean();
    }
    // This deletes real folders below dataHome() and configHome(), so both must point into a
    // scratch home. "applications" is removed once as a folder and once as a file because one test
    // puts a file in its place. A folder standing at mimeapps.list survives QFile::remove, so the
    // test that makes one has to remove it.
    static void clean()
    {
        QDir(desktop::dataHome() + QStringLiteral("/mime")).removeRecursively();
        QDir(desktop::dataHome() + QStringLiteral("/applications")).removeRecursively();
        QFile::remove(desktop::dataHome() + QStringLiteral("/applications"));
        QFile::remove(mimeApps());
    }
    static QString mimeApps() { return desktop::configHome() + QStringLiteral("/mimeapps.list"); }
    static bool allRegistered()
    {
        return IsFileTypeRegistered(QStringLiteral(".GDF"))
            && IsFileTypeRegistered(QStringLiteral(".KDF"))
            && IsFileTypeRegistered(QStringLiteral(".MDF"));
    }
};

TEST_F(Registration, WritesPackageEntryAndDefaultThenCountsAsRegistered)
{
    EXPECT_FALSE(IsFileTypeRegistered(QStringLiteral(".GDF")));
    // Another program's lines in mimeapps.list stay as they were.
    write(mimeApps(),
        "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
        "image/png=viewer.desktop;\napplication/x-zel.gdffile=old.desktop;\n");

    // The indexes 0 to 2 stand for the three types, 0 being ".GDF". The returned list names what
    // could not be written, so an empty one means success.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RegisterFileType(i), QStringList());

    const QString data = desktop::dataHome();
    const QByteArray package = readAll(data + QStringLiteral("/mime/packages/zel.gdffile.xml"));
    EXPECT_TRUE(package.contains("type=\"application/x-zel.gdffile\"")) << package.constData();
    EXPECT_TRUE(package.contains("<comment>Zel Gas Data Fiile</comment>"));
    EXPECT_TRUE(package.contains("pattern=\"*.gdf\""));
    EXPECT_TRUE(readAll(data + QStringLiteral("/mime/packages/zel.mdffile.xml"))
                    .contains("Zel Memory Data Fiile"));
    const QByteArray entry = readAll(data + QStringLiteral("/applications/zel.kdffile.desktop"));
    // Only the program stands inside the quotes; %f stays outside them as an argument of its own,
    // where the opener puts the file.
    EXPECT_TRUE(entry.contains("Exec=\"/opt/Zel Soft/bin/KestrovaII\" --dde-open %f\n"))
        << entry.constData();
    EXPECT_TRUE(entry.contains("MimeType=application/x-zel.kdffile;\n"));
    const QByteArray apps = readAll(mimeApps());
    // The start is compared as one piece to check positions too: the old.desktop default is
    // replaced where it stood, after the image/png line, and not added a second time at the end.
    EXPECT_TRUE(apps.startsWith("[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                "[Default Applications]\nimage/png=viewer.desktop;\n"
                                "application/x-zel.gdffile=zel.gdffile.desktop;\n"))
        << apps.constData();
    EXPECT_TRUE(apps.contains("application/x-zel.mdffile=zel.mdffile.desktop;\n"));
    EXPECT_FALSE(apps.contains("old.desktop"));

    EXPECT_TRUE(allRegistered());
    EXPECT_TRUE(IsFileTypeRegistered(QStringLiteral(".gdf")));
    // This form carries no quotes although the path holds a space, so it serves for comparing and
    // not for splitting into arguments again.
    EXPECT_EQ(desktop::defaultOpenCommand(QStringLiteral("application/x-zel.gdffile")),
        kExe + QStringLiteral(" --dde-open %f"));
    // The same path in other letters still names this program; another folder does not.
    setRegisteredExecutable(kExe.toLower());
    EXPECT_TRUE(IsFileTypeRegistered(QStringLiteral(".KDF")));
    setRegisteredExecutable(QStringLiteral("/home/user/KestrovaII"));
    EXPECT_FALSE(IsFileTypeRegistered(QStringLiteral(".KDF")));
}

TEST_F(Registration, ExecLinesQuoteOnlyWhatNeedsQuoting)
{
    // The program as the Exec line names it, written as it stands in the file.
    struct Case
    {
        QString path;
        const char *exec;
    };
    // Two layers of escaping add up here. Inside quotes a backslash, a double quote, a dollar sign
    // or a backtick gets a backslash before it, and then the entry file's string rule doubles each
    // backslash. So one backslash in the path becomes two and then four in the file, and $HOME
    // becomes \\$HOME. A tab needs only the second layer and becomes \t. A percent sign is doubled
    // but calls for no quotes by itself.
    const Case cases[] = {
        { QStringLiteral("/plain/KestrovaII"), "/plain/KestrovaII" },
        { QStringLiteral("/opt/x=y,z+a_b.c:d@e/K-II"), "/opt/x=y,z+a_b.c:d@e/K-II" },
        { QStringLiteral("/\u00fcmlaut/K"), "/\u00fcmlaut/K" },
        { QStringLiteral("/100%/K"), "/100%%/K" },
        { QStringLiteral("/with space/K"), "\"/with space/K\"" },
        { QStringLiteral("/tab\there/K"), "\"/tab\\there/K\"" },
        { QStringLiteral("/and \"quote\"/K"), "\"/and \\\\\"quote\\\\\"/K\"" },
        { QStringLiteral("/it's/K"), "\"/it's/K\"" },
        { QStringLiteral("/back\\slash/K"), "\"/back\\\\\\\\slash/K\"" },
        { QStringLiteral("/dollar$HOME/K"), "\"/dollar\\\\$HOME/K\"" },
        { QStringLiteral("/`tick`/K"), "\"/\\\\`tick\\\\`/K\"" },
        { QStringLiteral("/50% off/K"), "\"/50%% off/K\"" },
        { QStringLiteral("/a;b&c|d<e>f~g*h?i#j(k)/K"), "\"/a;b&c|d<e>f~g*h?i#j(k)/K\"" },
        { QString(), "\"\"" },
    };
    for (const Case &c : cases) {
        const QString exec = desktop::quoteExecArgument(c.path);
        EXPECT_EQ(exec, QString::fromUtf8(c.exec)) << qPrintable(c.path);
        const QString line = exec + QStringLiteral(" --dde-open %f");
        // Splitting must give back the raw path: "/100%%/K" in the line becomes "/100%/K" again,
        // while the lone %f is left as it is for the caller to replace.
        EXPECT_EQ(desktop::splitExec(line),
            (QStringList { c.path, QStringLiteral("--dde-open"), QStringLiteral("%f") }))
            << qPrintable(line);
    }
    // The \s is turned into a blank before the line is split, so it separates "prog" from "x". Two
    // blanks in a row make no empty argument, single quotes are plain characters, and only double
    // quotes hold "b c" together.
    EXPECT_EQ(desktop::splitExec(QStringLiteral("prog\\sx  'a' \"b c\"")),
        (QStringList { QStringLiteral("prog"), QStringLiteral("x"), QStringLiteral("'a'"),
            QStringLiteral("b c") }));
}

TEST_F(Registration, AnotherProgramsTypeIsTakenOverOnOk)
{
    // Another program claims ".MDF" and is its default.
    const QString data = desktop::dataHome();
    write(data + QStringLiteral("/mime/packages/other.xml"),
        "<?xml version=\"1.0\"?><mime-info "
        "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
        "<mime-type type=\"application/x-other\"><glob "
        "pattern=\"*.MDF\"/></mime-type></mime-info>");
    write(data + QStringLiteral("/applications/other.desktop"),
        "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other %f\n");
    // Only the first two types are registered, so that ".MDF" alone gives a reason for the
    // question.
    for (int i = 0; i < 2; ++i)
        RegisterFileType(i);
    // The line is appended to the end of the file, so it counts as a default only because [Default
    // Applications] is the last section there.
    write(mimeApps(), readAll(mimeApps()) + "application/x-other=other.desktop;\n");
    ASSERT_TRUE(IsFileTypeRegistered(QStringLiteral(".GDF")));
    // The setup has to hold before the rest means anything: the lower-case extension must find the
    // other program's type through its "*.MDF" pattern.
    ASSERT_EQ(desktop::mimeTypeOfExtension(QStringLiteral(".mdf")), u"application/x-other");
    EXPECT_FALSE(IsFileTypeRegistered(QStringLiteral(".MDF")));

    stdZelDlg = new TstdZelDlg;
    int asked = 0;
    ModalAnswerer answerer;
    // The handler has to be in place before the check starts, because the question is modal and
    // waits for its click. Other dialogs are passed over and don't count in asked.
    answerer.onDialog = [&](QWidget *modal) {
        if (modal != stdZelDlg)
            return;
        ++asked;
        modal->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
    };
    CheckFileTypeRegistration();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(answerer.messages.isEmpty()) << qPrintable(answerer.messages.join(u'\n'));
    EXPECT_TRUE(allRegistered());
    // All registered: no question.
    CheckFileTypeRegistration();
    EXPECT_EQ(asked, 1);
}

TEST_F(Registration, CancelOrTheNoCheckBoxRegisterNothing)
{
    stdZelDlg = new TstdZelDlg;
    struct Case
    {
        const char *name;
        // Whether the check box is clicked before the button; noReg below is the value NoReg must
        // have afterwards.
        bool tick;
        const char *button;
        bool noReg;
    };
    const Case cases[] = { { "cancel", false, "CancelBtn", false },
        { "box then OK", true, "OKBtn", true }, { "box then cancel", true, "CancelBtn", true } };
    for (const Case &c : cases) {
        NoReg = false;
        auto *box = stdZelDlg->findChild<QCheckBox *>(QStringLiteral("fNoReg"));
        box->setChecked(false);
        // NoReg is set again after the box was cleared, so that nothing the box's change does to
        // it reaches this case.
        NoReg = false;
        ModalAnswerer answerer;
        bool answered = false;
        answerer.onDialog = [&](QWidget *modal) {
            if (modal != stdZelDlg || answered)
                return;
            answered = true;
            // The box was cleared above, so one click ticks it. A click also sends the signals of
            // a user's action, which setChecked() does not all send.
            if (c.tick)
                box->click();
            modal->findChild<QPushButton *>(QLatin1String(c.button))->click();
        };
        CheckFileTypeRegistration();
        EXPECT_TRUE(answered) << c.name;
        // In "box then cancel" NoReg is expected to be true: the tick counts even when the
        // question is cancelled.
        EXPECT_EQ(NoReg, c.noReg) << c.name;
        EXPECT_FALSE(IsFileTypeRegistered(QStringLiteral(".GDF"))) << c.name;
        EXPECT_FALSE(QFileInfo::exists(mimeApps())) << c.name;
    }
}

TEST_F(Registration, WhatCouldNotBeWrittenIsToldOnce)
{
    // A file stands where a folder belongs, or a folder where a file does: each is shared by
    // the three types, and named once.
    struct Case
    {
        QString blocked;
        bool asFolder;
    };
    // A file named "applications" leaves no place for the desktop entries, and a folder named
    // mimeapps.list can't be written as a file.
    const Case cases[] = {
        { desktop::dataHome() + QStringLiteral("/applications"), false },
        { mimeApps(), true },
    };
    for (const Case &c : cases) {
        clean();
        if (c.asFolder)
            ASSERT_TRUE(QDir().mkpath(c.blocked));
        else
            write(c.blocked, "in the way");
        stdZelDlg = new TstdZelDlg;
        ModalAnswerer answerer;
        answerer.onDialog = [&](QWidget *modal) {
            if (modal == stdZelDlg)
                modal->findChild<QPushButton *>(QStringLiteral("OKBtn"))->click();
        };
        CheckFileTypeRegistration();
        delete stdZelDlg;
        stdZelDlg = nullptr;
        // The blocking folder goes before the first ASSERT, since clean() can't remove a folder at
        // mimeapps.list and a failure would leave it for later tests. In the other case the path
        // is a file, which this call leaves to clean().
        QDir(c.blocked).removeRecursively();
        ASSERT_EQ(answerer.messages.size(), 1) << qPrintable(c.blocked);
        const QString &text = answerer.messages[0];
        EXPECT_TRUE(text.contains(QLatin1String("could not be registered"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(c.blocked)) << qPrintable(text);
        QStringList lines = text.split(u'\n');
        // Equal counts before and after removing duplicates mean that no line is told twice,
        // though all three types fail on the same path.
        const qsizetype told = lines.size();
        lines.removeDuplicates();
        EXPECT_EQ(lines.size(), told) << qPrintable(text);
        EXPECT_FALSE(allRegistered());
    }
}

TEST_F(Registration, DatabaseUpdatesRunWhereInstalled)
{
    RegisterFileType(0);
    // An empty list is expected whether or not the update tools are installed, so a missing tool
    // must not count as a failure.
    EXPECT_EQ(desktop::updateDatabases(), QStringList());
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        const QByteArray globs = readAll(desktop::dataHome() + QStringLiteral("/mime/globs2"));
        // A line in globs2 starts with a weight, so only the part with type and pattern is
        // compared.
        EXPECT_TRUE(globs.contains("application/x-zel.gdffile:*.gdf")) << globs.constData();
    }
    EXPECT_TRUE(IsFileTypeRegistered(QStringLiteral(".GDF")));
}

// Runs a command to its end with the given environment; false when it did not finish in time
// or failed, with what it said in *output.
bool runToEnd(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Error output joins the normal output, so a failed check can print both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(30000);
    if (!finished) {
        // The second wait lets the killed process really end before its output and exit code are
        // read.
        process.kill();
        process.waitForFinished(10000);
    }
    *output = process.readAll();
    output->append("\nexit code " + QByteArray::number(process.exitCode()));
    // A program that could not be started never finishes, so the first term is false for it. The
    // exit code means something only after a normal exit, hence the test of the status before it.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The registration that OK to the question writes, for this build's program.
QString registerThisBuild()
{
    // This replaces the path that SetUp set, so the entries name a program that can really be
    // started. The checks are EXPECT because ASSERT can't be used in a function that returns a
    // value.
    const QString program = testenv::binFile(QStringLiteral("KestrovaII"));
    setRegisteredExecutable(program);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RegisterFileType(i), QStringList());
    EXPECT_EQ(desktop::updateDatabases(), QStringList());
    return program;
}

// xdg-open with no desktop named: its generic way reads the MIME type, the default and the
// entry's Exec line itself.
QString xdgOpen()
{
    // The result is empty when xdg-open is not installed; callers check that first.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

QProcessEnvironment genericDesktop()
{
    // Starting from the system environment keeps everything but the names removed below, so the
    // opener sees the same home folders as this test.
    QProcessEnvironment generic = QProcessEnvironment::systemEnvironment();
    for (const char *name :
        { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
            "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "XDG_MENU_PREFIX", "BROWSER" })
        generic.remove(QLatin1String(name));
    // It looks for a program only where a display is named.
    if (!generic.contains(QStringLiteral("DISPLAY")))
        generic.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    return generic;
}

QString programSocket()
{
    return DdeServer::socketPathFor(QStringLiteral("KestrovaII"), QStringLiteral("System"));
}

TEST_F(Registration, DesktopOpenReachesTheRunningProgram)
{
    const QString program = registerThisBuild();
    ASSERT_TRUE(allRegistered());

    // The program runs without asking anything.
    testenv::prepareQuietStart();
    testenv::ProgramProcess running({}, program);
    ASSERT_TRUE(running.process().waitForStarted(30000));
    // A started process may not listen yet. Waiting for an answer on its socket matters because an
    // opener that finds no running program becomes the program itself and would not end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return testenv::programAnswers(programSocket()); }, 30000));

    // As a desktop of the GLib kind does it: the default entry's Exec with the file in place
    // of %f.
    QTemporaryDir dir;
    // The blank in the name shows that the file travels as one argument.
    const QString first = testenv::writeDataFile(dir.filePath(QStringLiteral("Log 1.gdf")));
    const QString entry = desktop::dataHome() + QStringLiteral("/applications/zel.gdffile.desktop");
    QString exec;
    for (const QByteArray &line : readAll(entry).split('\n')) {
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    }
    QStringList command = desktop::splitExec(exec);
    // The three parts are the program, --dde-open and %f, so index 2 is the place for the file. No
    // shell is involved, so the name needs no quoting.
    ASSERT_EQ(command.size(), 3);
    command.replace(2, first);
    QByteArray said;
    EXPECT_TRUE(
        runToEnd(command.first(), command.mid(1), QProcessEnvironment::systemEnvironment(), &said))
        << said.constData();
    // The opener hands the file over and ends; the running program holds it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return testenv::lockedByAnotherProcess(first); }, 30000));

    ASSERT_FALSE(xdgOpen().isEmpty()) << "xdg-open is missing (scripts/setup.sh installs it)";
    // The capital extension checks that the type is found for ".GDF" as well as for ".gdf".
    const QString second = testenv::writeDataFile(dir.filePath(QStringLiteral("LOG 2.GDF")));
    EXPECT_TRUE(runToEnd(xdgOpen(), { second }, genericDesktop(), &said)) << said.constData();
    EXPECT_TRUE(QTest::qWaitFor([&] { return testenv::lockedByAnotherProcess(second); }, 30000));
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

// xdg-open in a process group of its own, so that a program it starts ends with it.
class DesktopOpener
{
public:
    explicit DesktopOpener(const QString &file)
    {
        m_process.setProcessEnvironment(genericDesktop());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // This runs in the child before xdg-open starts and makes the child's process id the id of
        // its group. What it starts later belongs to that group too, unless it leaves it.
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process.start(xdgOpen(), { file });
    }
    ~DesktopOpener() { end(); }
    DesktopOpener(const DesktopOpener &) = delete;
    DesktopOpener &operator=(const DesktopOpener &) = delete;

    // Ends xdg-open and the program it started, and waits until that program no longer
    // answers.
    void end()
    {
        // This makes a second call harmless, such as the destructor's after an explicit end(). It
        // also guards the kill below: without a process the id is 0, and the signal would go to
        // the test's own group.
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(-pid_t(m_process.processId()), SIGTERM);
        // The wait covers xdg-open only; the program may outlive it for a moment, so its socket is
        // polled next. Otherwise the next opener could hand its file to a program that is just
        // ending.
        m_process.waitForFinished(30000);
        (void)QTest::qWaitFor([] { return !testenv::programAnswers(programSocket()); }, 30000);
    }

private:
    QProcess m_process;
};

TEST_F(Registration, DesktopOpensEveryNameWhole)
{
    registerThisBuild();
    ASSERT_TRUE(allRegistered());
    ASSERT_FALSE(xdgOpen().isEmpty()) << "xdg-open is missing (scripts/setup.sh installs it)";
    testenv::prepareQuietStart();

    // Each name holds something that a step on the way could misread: quotes and brackets, text
    // that looks like a whole Open command, double blanks, letters outside ASCII, a leading dash,
    // or %25, which decoding once too often would turn into a percent sign.
    const QString names[] = {
        QStringLiteral("report (1).GDF"),
        QStringLiteral("a[2],b.GDF"),
        QStringLiteral("say \"hi\".gdf"),
        QStringLiteral("[Open(\"x.gdf\")].gdf"),
        QStringLiteral("two  blanks .gdf"),
        QStringLiteral("\u00dcber \u20ac.gdf"),
        QStringLiteral("-leading dash.gdf"),
        QStringLiteral("100%25 'it's'.gdf"),
    };
    QTemporaryDir dir;
    // Each round gets its own folder, so a lock seen in the second can't come from a file of the
    // first.
    QDir(dir.path()).mkpath(QStringLiteral("closed"));
    QDir(dir.path()).mkpath(QStringLiteral("running"));

    // No program runs: the opener becomes the program and opens the file itself.
    for (const QString &name : names) {
        const QString file = testenv::writeDataFile(dir.filePath(QStringLiteral("closed/") + name));
        DesktopOpener opener(file);
        EXPECT_TRUE(QTest::qWaitFor([&] { return testenv::lockedByAnotherProcess(file); }, 30000))
            << qPrintable(name);
        opener.end();
        // If the program still answered here, the next opener would hand its file over instead of
        // starting the program, and this loop would no longer test that way.
        ASSERT_FALSE(testenv::programAnswers(programSocket()));
    }

    // The program runs: each opener hands its file over and ends.
    testenv::ProgramProcess running({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return testenv::programAnswers(programSocket()); }, 30000));
    for (const QString &name : names) {
        const QString file
            = testenv::writeDataFile(dir.filePath(QStringLiteral("running/") + name));
        QByteArray said;
        // DesktopOpener is not used here because the opener must end by itself; one that became
        // the program would run into the time limit and fail.
        EXPECT_TRUE(runToEnd(xdgOpen(), { file }, genericDesktop(), &said)) << said.constData();
        EXPECT_TRUE(QTest::qWaitFor([&] { return testenv::lockedByAnotherProcess(file); }, 30000))
            << qPrintable(name);
    }
    // The one program started above must have taken all the names without ending.
    EXPECT_EQ(running.process().state(), QProcess::Running);
}

} // namespace
