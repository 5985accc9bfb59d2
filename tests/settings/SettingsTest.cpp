// The settings store: built-in defaults, what a load makes of stored values, the stop at a value
// of the wrong type, which groups a save writes and the mask it leaves.
#include "Settings.h"
#include "FileVer.h"
#include "Registry.h"

#include "ScratchRegistry.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Root of the user's and the machine's settings keys; the tests append \Table, \Graph, \Port or
// \Prn to reach a group.
const QString &kBase = testenv::ProgramKey;

// Answers the store's questions and collects its error reports instead of showing boxes.
class QuietStore : public TSettingsStore
{
public:
    QStringList questions;
    QStringList errors;
    // No unless a test says otherwise, so a question that nobody planned for creates no folder.
    bool answer = false;

protected:
    bool askYesNo(const QString &text) override
    {
        questions << text;
        return answer;
    }
    void reportError(const QString &text) override { errors << text; }
};

// Gives each test its own home inside the scratch folder. The settings themselves are globals
// outside any store, so a test that simulates a restart has to reset them itself.
class SettingsTest : public testenv::ScratchRegistryTest
{
protected:
    void SetUp() override
    {
        // A home of its own: the first start creates the data folders in it, and a later test
        // (or a repeat of this one) must find none.
        for (const char *name : { "HOME", "XDG_CONFIG_HOME" })
            m_environment.append({ name, qgetenv(name) });
        // The old values are saved by now. Both variables must point into the scratch folder
        // before the base set-up and the first load, because the default folders are worked out
        // from them.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        ScratchRegistryTest::SetUp();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the base cleans up while the scratch home is still in force,
        // then the environment goes back.
        ScratchRegistryTest::TearDown();
        for (const auto &[name, value] : m_environment)
            qputenv(name, value);
    }

    // Name and former value of each variable to put back. A test that changes another variable
    // appends it here first, and TearDown restores it with the rest.
    QList<std::pair<const char *, QByteArray>> m_environment;
};

// Worked out at each call and not kept in a constant, since the documents folder depends on the
// home that SetUp has just set.
QString documentsDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/KestrovaII");
}

TEST_F(SettingsTest, FirstStartKeepsTheDefaultsAndAsksForTheFolders)
{
    QuietStore s;
    // Yes, so that the missing folders are really created and can be looked for below.
    s.answer = true;
    s.LoadSettings();

    EXPECT_EQ(SizeMode, 0);
    EXPECT_EQ(FileOpenMode, 2);
    EXPECT_FALSE(NoReg);
    EXPECT_EQ(AliasMask, u">aaaaaaaaaaaaaaa");
    EXPECT_EQ(ExtDatDir, 0);
    EXPECT_EQ(ExtDatName, 0);
    EXPECT_EQ(TabChrName, u"Courier New");
    EXPECT_EQ(TabChrSize, 10);
    EXPECT_EQ(RowHeight, 3);
    EXPECT_TRUE(VertLine && !HorzLine && PlaceFixed && PlaceHead && Date);
    EXPECT_EQ(BackColor, 15);
    EXPECT_TRUE(Frame && Grid);
    EXPECT_EQ(SymSize, 20);
    EXPECT_EQ(SymDelta, 2);
    EXPECT_EQ(YTeil, 5);
    EXPECT_EQ(XTeil, 6);
    EXPECT_EQ(GraChrSize, 20);
    EXPECT_EQ(GridLineWidth, 3);
    EXPECT_EQ(GridStyle, 2);
    EXPECT_EQ(GraphOrientation, 1);
    EXPECT_EQ(TableOrientation, 0);
    EXPECT_EQ(Vt52ComName, u"COM2");
    EXPECT_EQ(Vt52ComSpeed, 9);
    EXPECT_EQ(Nv620ComName, u"COM4");
    EXPECT_FALSE(Nv620Select);
    EXPECT_EQ(Nv620ID, 1);
    EXPECT_EQ(Vt73ComName, u"COM2");
    EXPECT_EQ(Vt73ComSpeed, 6);
    // One row per text style, colour then attribute. The loop runs to kTextStyleCount, so a new
    // style needs a new row here.
    const int styles[8][2]
        = { { 0, 0 }, { 11, 1 }, { 9, 1 }, { 9, 1 }, { 9, 1 }, { 7, 8 }, { 0, 1 }, { 0, 2 } };
    for (int i = 0; i < kTextStyleCount; ++i) {
        EXPECT_EQ(TextStyles[size_t(i)].Color, styles[i][0]) << i;
        EXPECT_EQ(TextStyles[size_t(i)].Attr, styles[i][1]) << i;
        // ItemBuf is the store's own set of styles; after a load it must agree with the global
        // one.
        EXPECT_EQ(s.ItemBuf[size_t(i)].Color, styles[i][0]) << i;
    }
    EXPECT_EQ(Palette16[11], QColor(255, 255, 0));
    EXPECT_EQ(Palette16[7], QColor(192, 192, 192));

    EXPECT_EQ(DataDir, documentsDataDir());
    EXPECT_EQ(OnlDir, documentsDataDir() + QStringLiteral("/online"));
    // The data folder is asked about first; Yes created both.
    ASSERT_EQ(s.questions.size(), 2);
    // The checks index the list, hence the fatal size check before them. The text breaks its lines
    // with a bare \r.
    EXPECT_EQ(s.questions[0],
        QStringLiteral("The Directory\r%1\rdos not Exists!\rCreate ?").arg(DataDir));
    EXPECT_TRUE(s.questions[1].contains(OnlDir));
    EXPECT_TRUE(QFileInfo(OnlDir).isDir());
    EXPECT_TRUE(s.errors.isEmpty());
}

TEST_F(SettingsTest, StoredValuesAreTakenAsTheLoadReadsThem)
{
    const QString dataDir = m_dir.filePath(QStringLiteral("data"));
    // Creates the data folder and its online subfolder in one call. With both present the load has
    // nothing to ask, which the empty question list confirms.
    QDir().mkpath(dataDir + QStringLiteral("/online"));
    store(TRegRoot::CurrentUser, kBase, [&](TRegistry &r) {
        r.WriteInteger(QStringLiteral("SizeMode"), 6);
        // Too large for one byte: 258 is 0x102, and its low byte is 2.
        r.WriteInteger(QStringLiteral("FileOpenMode"), 258);
        r.WriteString(QStringLiteral("DataDir"), dataDir);
        r.WriteInteger(QStringLiteral("ExtDatName"), 3);
    });
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"), [](TRegistry &r) {
        r.WriteInteger(QStringLiteral("ChrA2Color"), 12);
        r.WriteInteger(QStringLiteral("ChrSize"), 14);
        r.WriteBool(QStringLiteral("HorzLine"), true);
    });
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"), [](TRegistry &r) {
        // The same value name as under \Table, with another number: 14 must reach TabChrSize and
        // 24 GraChrSize, so a mix-up of the keys would show.
        r.WriteInteger(QStringLiteral("ChrSize"), 24);
        r.WriteInteger(QStringLiteral("GridStyle"), 0x101);
    });
    store(TRegRoot::LocalMachine, kBase + QStringLiteral("\\Port"), [](TRegistry &r) {
        // A number is a port index counted from zero, so 3 becomes COM4 and the 0 below becomes
        // COM1. A string, as for Nv620ComName, is taken as it stands.
        r.WriteInteger(QStringLiteral("Vt52ComName"), 3);
        r.WriteInteger(QStringLiteral("Vt73ComName"), 0);
        r.WriteString(QStringLiteral("Nv620ComName"), QStringLiteral("/dev/ttyUSB0"));
        r.WriteInteger(QStringLiteral("Vt52ComSpeed"), 7);
    });
    // Not stored: the load must set them, whatever they held.
    Nv620ID = 17;
    Nv620Select = true;

    QuietStore s;
    s.LoadSettings();
    // The stored 6 is out of range and comes back as 2, not as the default 0. A 3 is still valid,
    // as the save test shows.
    EXPECT_EQ(SizeMode, 2);
    EXPECT_EQ(FileOpenMode, 2);
    EXPECT_EQ(ExtDatName, 3);
    EXPECT_EQ(TextStyles[3].Color, 12);
    EXPECT_EQ(s.ItemBuf[3].Color, 12);
    EXPECT_EQ(TabChrSize, 14);
    EXPECT_EQ(GraChrSize, 24);
    EXPECT_TRUE(HorzLine);
    // 0x101 is cut to its low byte, 1. The default is 2, so this cannot be a fallback.
    EXPECT_EQ(GridStyle, 1);
    EXPECT_EQ(Vt52ComName, u"COM4");
    EXPECT_EQ(Vt73ComName, u"COM1");
    EXPECT_EQ(Nv620ComName, u"/dev/ttyUSB0");
    EXPECT_EQ(Vt52ComSpeed, 7);
    EXPECT_EQ(Nv620ID, 1);
    EXPECT_FALSE(Nv620Select);
    EXPECT_EQ(DataDir, dataDir);
    EXPECT_EQ(OnlDir, dataDir + QStringLiteral("/online")); // from the stored data folder
    EXPECT_TRUE(s.questions.isEmpty());
    EXPECT_TRUE(s.errors.isEmpty());
    // Taking over stored values is not a change: a load leaves the flags down.
    EXPECT_FALSE(s.TableChanged || s.ProgramChanged || s.PortChanged || s.PrintChanged);
}

TEST_F(SettingsTest, WrongTypeStopsTheLoadAtThatValue)
{
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Table"), [](TRegistry &r) {
        // The load follows its own order, not that of these writes: the colour comes before the
        // font name, the size after it.
        r.WriteInteger(QStringLiteral("ChrNColor"), 4);
        r.WriteInteger(QStringLiteral("ChrName"), 5); // a number where a font name belongs
        r.WriteInteger(QStringLiteral("ChrSize"), 16);
    });
    // A good value in another key, to show that the stop ends the whole load and not just the
    // reading of \Table.
    store(TRegRoot::CurrentUser, kBase + QStringLiteral("\\Graph"),
        [](TRegistry &r) { r.WriteInteger(QStringLiteral("BackColor"), 3); });

    QuietStore s;
    s.LoadSettings();
    ASSERT_EQ(s.errors.size(), 1);
    EXPECT_TRUE(s.errors[0].contains(QLatin1String("ChrName"))) << qPrintable(s.errors[0]);
    EXPECT_EQ(TextStyles[0].Color, 4); // read before the bad value
    EXPECT_EQ(TabChrName, u"Courier New");
    EXPECT_EQ(TabChrSize, 10); // after it: not read
    // The default, not the stored 3: \Graph comes after \Table and was never reached.
    EXPECT_EQ(BackColor, 15);
    // The folders still get their computed defaults; nobody is asked about them.
    EXPECT_EQ(DataDir, documentsDataDir());
    EXPECT_EQ(OnlDir, documentsDataDir() + QStringLiteral("/online"));
    EXPECT_TRUE(s.questions.isEmpty());
}

TEST_F(SettingsTest, SaveWritesTheFlaggedGroupsAndSetsTheMask)
{
    QuietStore s;
    // The folders are refused, yet the settings must still save and load.
    s.answer = false;
    s.LoadSettings();

    s.Save();
    // No flag was raised, so bits 2, 4 and 32 stand for what every save reports. \Graph is written
    // even so, while \Table and \Prn wait for their flags.
    EXPECT_EQ(s.GetChangedMask(), 2 | 4 | 32);
    {
        // The block closes this registry object before the next save writes to the same keys.
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(kBase + QStringLiteral("\\Graph")));
        EXPECT_FALSE(reg.KeyExists(kBase + QStringLiteral("\\Table")));
        EXPECT_FALSE(reg.KeyExists(kBase + QStringLiteral("\\Prn")));
    }

    TabGridHeight = 123; // a data window moved its splitter
    GraphOrientation = 0;
    s.TableChanged = true;
    s.PrintChanged = true;
    s.Save();
    // The two flags add bits 1 and 64 to the constant 2, 4 and 32. The save then lowers the flags,
    // so the next one does not write these groups again.
    EXPECT_EQ(s.GetChangedMask(), 1 | 2 | 4 | 32 | 64);
    EXPECT_FALSE(s.TableChanged || s.PrintChanged);

    // Everything written comes back in a fresh start.
    SizeMode = 3;
    AliasMask = QStringLiteral(">aaaa");
    Vt52ComName = QStringLiteral("/dev/pts/3");
    Nv620Select = true;
    Nv620ID = 250;
    s.ProgramChanged = true;
    s.PortChanged = true;
    s.Save();
    // Bits 1 and 64 are gone: the mask describes the latest save and does not add up over several.
    // Program settings bring 8, ports bring 16.
    EXPECT_EQ(s.GetChangedMask(), 2 | 4 | 8 | 16 | 32);
    const QString savedDataDir = DataDir;

    // Without this the globals would still hold the values assigned above, and the checks below
    // would pass even if nothing had been read.
    resetSettingsToDefaults();
    QuietStore fresh;
    fresh.LoadSettings();
    EXPECT_EQ(TabGridHeight, 123);
    EXPECT_EQ(GraphOrientation, 0);
    EXPECT_EQ(SizeMode, 3);
    EXPECT_EQ(AliasMask, u">aaaa");
    EXPECT_EQ(DataDir, savedDataDir);
    EXPECT_EQ(Vt52ComName, u"/dev/pts/3");
    EXPECT_TRUE(Nv620Select);
    EXPECT_EQ(Nv620ID, 250);
    EXPECT_TRUE(fresh.errors.isEmpty());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kBase));
    // The type matters as much as the value, since a load stops at a value of the wrong type.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("NoReg")), TRegDataType::rdInteger);
}

TEST_F(SettingsTest, PortChoiceSurvivesARestartWhenTheMachineFolderCannotBeWritten)
{
    // A regular file where the machine's folder would have to be: not even root writes there.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A path that runs through a regular file can be neither created nor opened, whatever the
    // user's rights.
    TRegistry::setRootFolder(TRegRoot::LocalMachine, blocker + QStringLiteral("/KestrovaII"));

    QuietStore s;
    s.LoadSettings();
    Vt52ComName = QStringLiteral("/dev/ttyUSB3");
    Vt52ComSpeed = 4;
    Nv620Select = true;
    Nv620ID = 17;
    s.PortChanged = true;
    s.Save();
    // Only the port bit is tested, because other bits are set by every save.
    EXPECT_EQ(s.GetChangedMask() & 16, 16);
    EXPECT_FALSE(s.PortChanged);
    EXPECT_TRUE(s.errors.isEmpty());
    // The ports went to the user's side instead, so there is no loss to report.
    EXPECT_TRUE(s.takeSaveProblems().isEmpty());

    resetSettingsToDefaults();
    QuietStore restarted;
    restarted.LoadSettings();
    EXPECT_EQ(Vt52ComName, u"/dev/ttyUSB3");
    EXPECT_EQ(Vt52ComSpeed, 4);
    EXPECT_TRUE(Nv620Select);
    EXPECT_EQ(Nv620ID, 17);
    // Still empty: the failed attempts did not write into the blocking file.
    EXPECT_EQ(QFileInfo(blocker).size(), 0);

    // Neither the machine's folder nor the user's can be written: the ports are skipped
    // without a word, and only the user's own settings file is named for the exit.
    TRegistry::setRootFolder(TRegRoot::CurrentUser, blocker + QStringLiteral("/user"));
    Vt52ComName = QStringLiteral("COM7");
    restarted.PortChanged = true;
    restarted.Save();
    // The bit and the lowered flag mean that the save dealt with the ports, not that they reached
    // a file.
    EXPECT_EQ(restarted.GetChangedMask() & 16, 16);
    EXPECT_FALSE(restarted.PortChanged);
    EXPECT_EQ(Vt52ComName, u"COM7"); // still in use until the program ends
    EXPECT_TRUE(restarted.errors.isEmpty());
    const QList<TRegFileProblem> unsaved = restarted.takeSaveProblems();
    ASSERT_EQ(unsaved.size(), 1);
    EXPECT_EQ(unsaved[0].FileName, TRegistry::rootFileName(TRegRoot::CurrentUser));
    EXPECT_EQ(QFileInfo(blocker).size(), 0);
}

QByteArray randomBytes(qsizetype size)
{
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator generator(32);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

TEST_F(SettingsTest, UsersLayerTakesThePortChoiceWhereTheMachineFileCannot)
{
    // Permission bits do not hold root back, which would void the unreadable and read-only cases.
    // The object is named so that it lasts until the test ends.
    testenv::OrdinaryUserAccess ordinaryUser;
    const QString machine = TRegistry::rootFileName(TRegRoot::LocalMachine);
    const QString layer = TRegistry::userLayerFileName();
    // COM3 differs from the default COM2 and from the COM5 saved later, so the result tells which
    // source won.
    const QByteArray ports = "[Software\\Zel\\KestrovaII\\Port]\n\"Vt52ComName\"=\"COM3\"\n";
    const QFile::Permissions readWrite = QFile::ReadOwner | QFile::WriteOwner;
    const struct
    {
        const char *name;
        QByteArray content;
        QFile::Permissions permissions;
        const char *told; // at the start, beside the machine's file; nothing when empty
    } cases[] = {
        // Written, the file would lose what it holds: only our own values would be left.
        { "unreadable", ports, QFile::WriteOwner, "Permission denied" },
        { "damaged", randomBytes(3000), readWrite, "damaged" },
        { "read-only", ports, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean. A user's layer left by the previous case would already hold COM5
        // and hide a save that failed.
        resetSettingsToDefaults();
        QFile::remove(layer);
        QFile::remove(machine);
        {
            QDir().mkpath(QFileInfo(machine).absolutePath());
            QFile file(machine);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        // Only after writing, since two of the three modes would refuse the open above or the
        // content.
        ASSERT_TRUE(QFile::setPermissions(machine, c.permissions));

        QuietStore s;
        s.LoadSettings();
        const QList<TRegFileProblem> unread = s.takeLoadProblems();
        // An empty text means that the load must stay silent: a read-only file can still be read.
        if (*c.told) {
            ASSERT_EQ(unread.size(), 1);
            EXPECT_EQ(unread[0].FileName, machine);
            EXPECT_TRUE(unread[0].Reason.contains(QLatin1String(c.told)))
                << qPrintable(unread[0].Reason);
        } else {
            EXPECT_TRUE(unread.isEmpty());
        }
        Vt52ComName = QStringLiteral("COM5");
        Vt52ComSpeed = 6;
        s.PortChanged = true;
        s.Save();
        EXPECT_TRUE(s.errors.isEmpty());
        EXPECT_TRUE(s.takeSaveProblems().isEmpty());

        resetSettingsToDefaults();
        QuietStore restarted;
        restarted.LoadSettings();
        // In the read-only case the machine's file still offers COM3, so COM5 shows that the
        // user's layer takes precedence over it.
        EXPECT_EQ(Vt52ComName, u"COM5");
        EXPECT_EQ(Vt52ComSpeed, 6);
        EXPECT_TRUE(restarted.errors.isEmpty());
        // The unreadable case needs its read permission back before the content can be compared.
        QFile::setPermissions(machine, readWrite);
        QFile file(machine);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Byte for byte what was put there: even a damaged file is left alone, not replaced by a
        // fresh one.
        EXPECT_EQ(file.readAll(), c.content);
    }
}

TEST_F(SettingsTest, TwoHomesDoNotSeeEachOthersPorts)
{
    // Each home with its own configuration folders, the machine's included, as the
    // environment names them.
    TRegistry::setRootFolder(TRegRoot::CurrentUser, {});
    // An empty root drops the folder set for the test, so that the paths follow the environment
    // again.
    TRegistry::setRootFolder(TRegRoot::LocalMachine, {});
    // Recorded before enterHome changes it, so that TearDown can put it back.
    m_environment.append({ "XDG_CONFIG_DIRS", qgetenv("XDG_CONFIG_DIRS") });
    const auto enterHome = [this](const char *home) {
        const QString root = m_dir.filePath(QLatin1String(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc-xdg")));
        // The port of the previous home is still in the global; without the reset it could pass
        // for a loaded one.
        resetSettingsToDefaults();
    };
    const auto savePort = [](const QString &port) {
        QuietStore s;
        // Loads first, as the program does at its start, so that the save builds on what this home
        // already holds.
        s.LoadSettings();
        Vt52ComName = port;
        s.PortChanged = true;
        s.Save();
        EXPECT_TRUE(s.errors.isEmpty());
    };
    const auto loadedPort = [] {
        QuietStore s;
        s.LoadSettings();
        return Vt52ComName;
    };

    enterHome("a");
    savePort(QStringLiteral("/dev/ttyA"));
    enterHome("b");
    // Home b has stored nothing yet, so the default must appear; /dev/ttyA here would mean that
    // a's choice leaked.
    EXPECT_EQ(loadedPort(), u"COM2");
    savePort(QStringLiteral("/dev/ttyB"));
    enterHome("a");
    // Read again after b has saved, to show that the later save did not overwrite a's port.
    EXPECT_EQ(loadedPort(), u"/dev/ttyA");
    enterHome("b");
    EXPECT_EQ(loadedPort(), u"/dev/ttyB");
}

TEST_F(SettingsTest, UnreadableFileIsToldOnceAndLeftAsItIs)
{
    // A folder where the user's settings file belongs: unreadable even for root.
    const QString file = TRegistry::rootFileName(TRegRoot::CurrentUser);
    ASSERT_TRUE(QDir().mkpath(file));

    QuietStore s;
    s.LoadSettings();
    const QList<TRegFileProblem> unread = s.takeLoadProblems();
    ASSERT_EQ(unread.size(), 1);
    EXPECT_EQ(unread[0].FileName, file);
    EXPECT_TRUE(unread[0].Reason.contains(QLatin1String("folder"))) << qPrintable(unread[0].Reason);
    // Taking the problems empties the list, so the same one is not told twice.
    EXPECT_TRUE(s.takeLoadProblems().isEmpty());
    EXPECT_TRUE(s.errors.isEmpty());

    // Its saves fail as well; that was said at the start already.
    s.TableChanged = s.ProgramChanged = s.PrintChanged = true;
    s.Save();
    // Silent only because this store has already reported the file at its load; a file that fails
    // first at the save is named, as in the port test.
    EXPECT_TRUE(s.takeSaveProblems().isEmpty());
    EXPECT_TRUE(s.errors.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isDir());
    EXPECT_TRUE(QDir(file).isEmpty());
}

TEST_F(SettingsTest, CheckDirectoryAsksAndCreatesOnYesOnly)
{
    // The store asks the one that runs it (the options dialog asks the user).
    QuietStore s;
    // None of the three levels exists, so a Yes has to create the parents too.
    const QString dir = m_dir.filePath(QStringLiteral("a/b/c"));

    s.answer = false;
    EXPECT_FALSE(s.CheckDirectory(dir));
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_EQ(s.questions.size(), 1);

    s.answer = true;
    EXPECT_TRUE(s.CheckDirectory(dir));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(s.questions.size(), 2);

    EXPECT_TRUE(s.CheckDirectory(dir)); // exists: no question
    EXPECT_EQ(s.questions.size(), 2);
    EXPECT_TRUE(s.errors.isEmpty());

    // Yes, but a file stands where the folder should be.
    const QString file = m_dir.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The answer is still Yes. The question is asked, creation fails below a regular file, and the
    // result is false with one error reported.
    EXPECT_FALSE(s.CheckDirectory(file + QStringLiteral("/sub")));
    EXPECT_EQ(s.questions.size(), 3);
    ASSERT_EQ(s.errors.size(), 1);
}

} // namespace
