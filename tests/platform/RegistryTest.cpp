// The registry store: values come back from the file with their types, a wrong type is an
// error that names the value, and a root or a file that cannot be used loses nothing.
#include "Registry.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A missing file and an empty one both give an empty array. Tests that must tell them apart ask
// QFile::exists.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folders above the file and replaces what it held. The return type is void because
// ASSERT_TRUE needs that; a failed open leaves this helper, not the test that called it.
void writeAll(const QString &name, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class RegistryTest : public ::testing::Test
{
protected:
    // The root folders are static in TRegistry, so they are set before each test and every object
    // made in it sees them. Both point into the test's own temporary folder, user and machine
    // apart.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        TRegistry::setRootFolder(TRegRoot::CurrentUser, m_dir.filePath(QStringLiteral("user")));
        TRegistry::setRootFolder(TRegRoot::LocalMachine, m_dir.filePath(QStringLiteral("machine")));
    }
    // An empty folder brings back the default root. Without this the static setting would still
    // name a temporary folder that is gone when the next test starts.
    void TearDown() override
    {
        TRegistry::setRootFolder(TRegRoot::CurrentUser, {});
        TRegistry::setRootFolder(TRegRoot::LocalMachine, {});
    }
    // The name is asked for anew at each call, so it follows a test that moves the user's root
    // halfway through.
    QString userFile() const { return TRegistry::rootFileName(TRegRoot::CurrentUser); }

    // Removed with its contents when the fixture is destroyed, which comes after TearDown.
    QTemporaryDir m_dir;
};

const QString kKey = QStringLiteral("Software\\Zel\\KestrovaII");

TEST_F(RegistryTest, DefaultRootsAreTheDocumentedFiles)
{
    // Undoes the redirection made by SetUp, as this test is about the default places. It looks at
    // names and neither reads nor writes a registry file.
    TRegistry::setRootFolder(TRegRoot::CurrentUser, {});
    TRegistry::setRootFolder(TRegRoot::LocalMachine, {});
    // The expected path takes XDG_CONFIG_HOME as it stands, so the variable has to be set while
    // the tests run.
    const QString userFolder
        = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/KestrovaII");
    EXPECT_EQ(TRegistry::rootFileName(TRegRoot::CurrentUser),
        userFolder + QStringLiteral("/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(
        TRegistry::userLayerFileName(), userFolder + QStringLiteral("/HKEY_LOCAL_MACHINE.reg"));

    // The machine's file lies in the first folder of XDG_CONFIG_DIRS that is one.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    // Unset and empty both mean /etc/xdg. A trailing slash is dropped, and entries that are
    // relative or empty are passed over: "::/srv/c" holds two empty entries before the one that
    // counts.
    const struct
    {
        const char *dirs; // nullptr: not set
        const char *folder;
    } cases[] = {
        { nullptr, "/etc/xdg" },
        { "", "/etc/xdg" },
        { "/srv/a/:/srv/b", "/srv/a" },
        { "relative:/srv/b", "/srv/b" },
        { "::/srv/c", "/srv/c" },
    };
    for (const auto &c : cases) {
        // An unset variable is a case of its own beside an empty one, so it needs qunsetenv.
        if (c.dirs)
            qputenv("XDG_CONFIG_DIRS", c.dirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(TRegistry::rootFileName(TRegRoot::LocalMachine),
            QLatin1String(c.folder) + QStringLiteral("/KestrovaII/HKEY_LOCAL_MACHINE.reg"))
            << (c.dirs ? c.dirs : "(unset)");
    }
    // A machine folder that is the user's own has no layer over it.
    qputenv("XDG_CONFIG_DIRS", qgetenv("XDG_CONFIG_HOME") + "/");
    // The slash added at the end does not make it another folder. The list therefore holds one
    // file, where a separate user layer would otherwise stand beside the machine's file.
    EXPECT_EQ(TRegistry::rootFileNames(TRegRoot::LocalMachine),
        QStringList({ userFolder + QStringLiteral("/HKEY_LOCAL_MACHINE.reg") }));
    EXPECT_TRUE(TRegistry::userLayerFileName().isEmpty());
    qputenv("XDG_CONFIG_DIRS", saved);
}

TEST_F(RegistryTest, ValuesComeBackFromTheFileWithTheirTypes)
{
    // Holds what the file format has to escape, a backslash and quotes, and two characters outside
    // ASCII, of which the euro sign is outside Latin-1 too.
    const QString tricky = QStringLiteral("C:\\Data \"quoted\" \u00e9\u20ac");
    const QString multiLine = QStringLiteral("line 1\r\nline 2");
    {
        // The writer gets its own scope, and the checks below use the file's text and a second
        // TRegistry. What they find has gone through the file, not through this object's memory.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey + QStringLiteral("\\Table"), true));
        reg.WriteInteger(QStringLiteral("ChrSize"), 3);
        reg.WriteInteger(QStringLiteral("Negative"), -2);
        reg.WriteString(QStringLiteral("ChrName"), tricky);
        reg.WriteString(QStringLiteral("Lines"), multiLine);
        reg.WriteString(QStringLiteral("Empty"), QString());
        reg.WriteBool(QStringLiteral("Date"), true);
        // The null name stands for the default value of the key, which the file writes as @
        // without quotes.
        reg.WriteString(QString(), QStringLiteral("default"));
        reg.WriteString(QStringLiteral("a/b@c%d"), QStringLiteral("odd name"));
        reg.CloseKey();
    }
    const QByteArray text = readAll(userFile());
    EXPECT_TRUE(text.contains("[Software\\Zel\\KestrovaII\\Table]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"ChrSize\"=dword:00000003\n")) << text.constData();
    // Negative numbers are stored as 32-bit two's complement: -2 becomes fffffffe and has to be
    // read back with its sign.
    EXPECT_TRUE(text.contains("\"Negative\"=dword:fffffffe\n")) << text.constData();
    // In the file each backslash is doubled and each quote gets a backslash before it. The search
    // text stops before the first character outside ASCII.
    EXPECT_TRUE(text.contains("\"ChrName\"=\"C:\\\\Data \\\"quoted\\\" ")) << text.constData();
    EXPECT_TRUE(text.contains("@=\"default\"\n")) << text.constData();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Table")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ChrSize")), 3);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -2);
    EXPECT_EQ(reg.ReadString(QStringLiteral("ChrName")), tricky);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Lines")), multiLine);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Date")));
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("a/b@c%d")), QStringLiteral("odd name"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("ChrSize")), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("ChrName")), TRegDataType::rdString);
    // Asking for the type of a missing value is no error, unlike reading it as an integer, which
    // throws.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Missing")), TRegDataType::rdUnknown);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Missing")));
    // The names are sorted first, so the test does not depend on the order in which they are
    // given. The default value is listed under its empty name and sorts to the front; "a/b@c%d"
    // comes last because small letters sort behind capitals.
    QStringList names = reg.GetValueNames();
    names.sort();
    EXPECT_EQ(names,
        (QStringList { QString(), QStringLiteral("ChrName"), QStringLiteral("ChrSize"),
            QStringLiteral("Date"), QStringLiteral("Empty"), QStringLiteral("Lines"),
            QStringLiteral("Negative"), QStringLiteral("a/b@c%d") }));
    // Parents exist as keys, a sibling does not.
    EXPECT_TRUE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.KeyExists(kKey + QStringLiteral("\\Graph")));
}

TEST_F(RegistryTest, WrongTypeIsAnErrorNamingTheValue)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        // The text is made of a digit on purpose: reading it as an integer must fail and not
        // convert it. DataDir is the opposite case, a number read as text.
        reg.WriteString(QStringLiteral("SizeMode"), QStringLiteral("3"));
        reg.WriteInteger(QStringLiteral("DataDir"), 7);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    // The results of the reads are dropped, as just the exception matters. The last case shows
    // that a missing integer is an error as well and does not quietly become zero.
    const struct
    {
        const char *name;
        std::function<void()> read;
    } cases[] = {
        { "SizeMode", [&] { reg.ReadInteger(QStringLiteral("SizeMode")); } },
        { "SizeMode", [&] { reg.ReadBool(QStringLiteral("SizeMode")); } },
        { "DataDir", [&] { reg.ReadString(QStringLiteral("DataDir")); } },
        { "Missing", [&] { reg.ReadInteger(QStringLiteral("Missing")); } },
    };
    for (const auto &c : cases) {
        try {
            c.read();
            // Reached when the read came back without an exception. The loop then goes on, so one
            // wrong case does not hide the others.
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const ERegistryException &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.name))) << qPrintable(e.message());
            // The message names the file too, so the user can find the value that has to be
            // corrected.
            EXPECT_TRUE(e.message().contains(userFile())) << qPrintable(e.message());
        }
    }
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWritesAndMissingKeysDoNotOpen)
{
    TRegistry reg;
    // With no file there yet, both ways of opening report false and do not throw. The check for
    // the file below shows that a refused open leaves nothing behind on disk.
    EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.OpenKey(QString(), true)); // the root itself is not a key of ours
    EXPECT_FALSE(QFile::exists(userFile()));

    // A key created without values still exists for the next reader.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // Saves the new key and lets the same object open it again, this time for reading.
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
    // The refusal comes at the write itself and does not wait until the key is closed.
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("X"), 1), ERegistryException);
}

// Uses a new TRegistry for each call, so it sees what the files hold now. The two texts in
// brackets let a test tell a missing key from a missing value without an exception.
QString readPort(const QString &name)
{
    TRegistry reg(TRegRoot::LocalMachine);
    if (!reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Port")))
        return QStringLiteral("(no key)");
    return reg.ValueExists(name) ? reg.ReadString(name) : QStringLiteral("(no value)");
}

// False means that the key could not be opened for writing. CloseKey is called by hand so that a
// failed save comes out here as an exception and does not pass for a success.
bool writePort(const QString &name, const QString &value)
{
    TRegistry reg(TRegRoot::LocalMachine);
    if (!reg.OpenKey(kKey + QStringLiteral("\\Port"), true))
        return false;
    reg.WriteString(name, value);
    reg.CloseKey();
    return true;
}

TEST_F(RegistryTest, MachineRootReadsTheUsersLayerFirst)
{
    const QString machine = TRegistry::rootFileName(TRegRoot::LocalMachine);
    const QString layer = TRegistry::userLayerFileName();
    // The layer is a file in the user's root folder, which SetUp has put into the temporary
    // folder. Writing it below therefore touches no real settings.
    ASSERT_EQ(QFileInfo(layer).absolutePath(), TRegistry::rootFolder(TRegRoot::CurrentUser));

    // A machine file that can be written takes the save; the user gets no layer of it.
    ASSERT_TRUE(writePort(QStringLiteral("Vt52ComName"), QStringLiteral("COM1")));
    ASSERT_TRUE(writePort(QStringLiteral("Nv620ComName"), QStringLiteral("COM3")));
    EXPECT_TRUE(readAll(machine).contains("\"Vt52ComName\"=\"COM1\""));
    EXPECT_FALSE(QFile::exists(layer));

    // The user's own values come first; the machine's fill in the rest.
    writeAll(layer, "[Software\\Zel\\KestrovaII\\Port]\n\"Vt52ComName\"=\"/dev/ttyUSB1\"\n");
    // Vt52ComName stands in both files and the layer's /dev/ttyUSB1 wins over the machine's COM1.
    // Nv620ComName is missing in the layer, so COM3 comes from the machine's file.
    EXPECT_EQ(readPort(QStringLiteral("Vt52ComName")), QStringLiteral("/dev/ttyUSB1"));
    EXPECT_EQ(readPort(QStringLiteral("Nv620ComName")), QStringLiteral("COM3"));
    {
        TRegistry reg(TRegRoot::LocalMachine);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Port")));
        // The list joins both files, and a name that stands in both is given once.
        QStringList names = reg.GetValueNames();
        names.sort();
        EXPECT_EQ(names, QStringList({ "Nv620ComName", "Vt52ComName" }));
    }

    // A save to the machine file takes the value out of the layer, or the layer would hide it.
    ASSERT_TRUE(writePort(QStringLiteral("Vt52ComName"), QStringLiteral("COM2")));
    EXPECT_EQ(readPort(QStringLiteral("Vt52ComName")), QStringLiteral("COM2"));
    EXPECT_FALSE(readAll(layer).contains("Vt52ComName"));
}

TEST_F(RegistryTest, MachineFolderThatCannotBeWrittenLeavesTheChoiceInTheUsersLayer)
{
    // A regular file where the root's folder would have to be: not even root can create it.
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    // The machine's folder is put below this regular file, so every attempt to create it fails
    // whatever rights the test runs with.
    writeAll(blocker, "not a folder");
    TRegistry::setRootFolder(TRegRoot::LocalMachine, blocker + QStringLiteral("/KestrovaII"));

    // The save still counts as a success: the value goes to the user's layer, and the next reader
    // gets it from there although the machine's file does not exist.
    ASSERT_TRUE(writePort(QStringLiteral("Vt52ComName"), QStringLiteral("/dev/ttyS7")));
    EXPECT_EQ(readPort(QStringLiteral("Vt52ComName")), QStringLiteral("/dev/ttyS7"));
    EXPECT_TRUE(readAll(TRegistry::userLayerFileName()).contains("/dev/ttyS7"));
    // The file in the way must be untouched; making room for the folder by removing it would lose
    // someone's data.
    EXPECT_EQ(readAll(blocker), QByteArray("not a folder"));

    // Neither the machine's folder nor the user's: nothing opens, nothing is written.
    TRegistry::setRootFolder(TRegRoot::CurrentUser, blocker + QStringLiteral("/user"));
    // Made after both roots point below the blocker, so there is no place left that could take the
    // key.
    TRegistry reg(TRegRoot::LocalMachine);
    EXPECT_FALSE(reg.OpenKey(kKey + QStringLiteral("\\Port"), true));
    EXPECT_FALSE(reg.OpenKeyReadOnly(kKey + QStringLiteral("\\Port")));
    // A failed open leaves no key behind, and the write that follows must throw because of that,
    // not be dropped silently.
    EXPECT_FALSE(reg.hasCurrentKey());
    EXPECT_THROW(
        reg.WriteString(QStringLiteral("Vt52ComName"), QStringLiteral("COM1")), ERegistryException);
    EXPECT_EQ(readAll(blocker), QByteArray("not a folder"));
}

TEST_F(RegistryTest, FileThatCannotBeUsedIsNamedWithTheReason)
{
    const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "not a folder");
    EXPECT_TRUE(TRegistry::readProblem(userFile()).isEmpty()); // missing: a first start
    writeAll(userFile(), "[Software\\Zel\\KestrovaII]\n");
    // A file with a key but no values is complete and gives no problem text, just like a missing
    // one.
    EXPECT_TRUE(TRegistry::readProblem(userFile()).isEmpty());

    // The cases run in this order on the same folders. The first puts a folder where the user's
    // file was; the second moves the root and leaves that folder standing.
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        const char *reason;
    } cases[] = {
        { "a folder in its place",
            [&] {
                // The file written above has to go first, as mkpath cannot create a folder under a
                // name that a file holds.
                QFile::remove(userFile());
                QDir().mkpath(userFile());
            },
            "folder" },
        { "below a regular file",
            [&] {
                TRegistry::setRootFolder(
                    TRegRoot::CurrentUser, blocker + QStringLiteral("/KestrovaII"));
            },
            "is not a folder" },
    };
    for (const auto &c : cases) {
        c.arrange();
        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey(kKey, true)) << c.name;
        const TRegFileProblem problem = reg.openProblem();
        // Evaluated after arrange, so in the second case the expected name already lies below the
        // blocker.
        EXPECT_EQ(problem.FileName, userFile()) << c.name;
        EXPECT_TRUE(problem.Reason.contains(QLatin1String(c.reason))) << qPrintable(problem.Reason);
    }
    // The root was moved by the last case, so userFile() no longer gives this name. It is spelled
    // out here to reach the folder that the first case left, and readProblem reports it without
    // any key being opened.
    EXPECT_TRUE(TRegistry::readProblem(m_dir.filePath(QStringLiteral("user/HKEY_CURRENT_USER.reg")))
                    .contains(QLatin1String("folder")));
    EXPECT_EQ(readAll(blocker), QByteArray("not a folder"));
}

TEST_F(RegistryTest, FailedWriteIsReportedAndKeepsTheOldFile)
{
    {
        // This first save ends with the scope and puts PosX=10 on disk, the state that has to
        // survive.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteInteger(QStringLiteral("PosX"), 10);
    }
    const QByteArray before = readAll(userFile());

    TRegistry reg;
    // Opened while the folder is still good, so the later failure falls on the save and not on the
    // open.
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    // The new value stays in memory until the key is closed. Were it saved here, the moved file
    // would hold 20 and the last check would fail.
    reg.WriteInteger(QStringLiteral("PosX"), 20);
    // The folder goes read-only under our feet: the rewrite cannot make its temporary file.
    const QString folder = TRegistry::rootFolder(TRegRoot::CurrentUser);
    const QString moved = folder + QStringLiteral(".moved");
    // The whole folder is moved away and a regular file takes its name. This also stops root, whom
    // a missing write permission would not.
    ASSERT_TRUE(QDir().rename(folder, moved));
    writeAll(folder, "a file now");
    EXPECT_THROW(reg.CloseKey(), ERegistryException);
    // The old file went along with the moved folder and must still hold PosX=10, byte for byte.
    EXPECT_EQ(readAll(moved + QStringLiteral("/HKEY_CURRENT_USER.reg")), before);
}

TEST_F(RegistryTest, HandWrittenFileIsReadAndForeignValuesSurviveARewrite)
{
    // Gathers what other programs and hands may write: a byte order mark, CRLF line ends, a
    // comment, blanks around the equals sign and a hex list carried on to the next line by a
    // backslash. The hex texts are UTF-16 with the low byte first, so 41,00 is A; the zero pair at
    // the end is not part of the text.
    const QByteArray file = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                            "\r\n"
                            "; written by hand\r\n"
                            "[Software\\Zel\\KestrovaII]\r\n"
                            "\"DataDir\"=hex(2):2f,00,64,00,\\\r\n"
                            "  61,00,74,00,61,00,00,00\r\n"
                            "\"Blob\"=hex:01,02,ff\r\n"
                            "\"SizeMode\" = dword:00000006\r\n"
                            "\"Text\"=hex(1):41,00,0a,00,42,00,00,00\r\n";
    writeAll(userFile(), file);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        EXPECT_EQ(reg.GetDataType(QStringLiteral("DataDir")), TRegDataType::rdExpandString);
        // Both hex kinds, 2 and 1, read as plain text through ReadString; GetDataType still tells
        // the expandable one apart.
        EXPECT_EQ(reg.ReadString(QStringLiteral("DataDir")), QStringLiteral("/data"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("SizeMode")), 6);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), QStringLiteral("A\nB"));
        EXPECT_EQ(reg.GetDataType(QStringLiteral("Blob")), TRegDataType::rdBinary);
        // Binary data has no text form here, so reading it as a string is a wrong type like any
        // other.
        EXPECT_THROW(reg.ReadString(QStringLiteral("Blob")), ERegistryException);
        // One changed value is enough for the whole file to be written again at the end of the
        // scope. The checks below look at what that did to the values nobody touched.
        reg.WriteInteger(QStringLiteral("PosX"), 5);
    }
    const QByteArray text = readAll(userFile());
    // The rewrite uses plain line feeds and joins the continued line, but type and bytes stay:
    // DataDir is still hex(2) and not turned into a quoted text.
    EXPECT_TRUE(text.contains("\"Blob\"=hex:01,02,ff\n")) << text.constData();
    EXPECT_TRUE(text.contains("\"DataDir\"=hex(2):2f,00,64,00,61,00,74,00,61,00,00,00\n"))
        << text.constData();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("PosX")), 5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("DataDir")), QStringLiteral("/data"));
}

// Takes the array itself, so the length comes from its type. A plain const char pointer would end
// the text at the first zero byte, the very thing two of the cases are about. N counts the closing
// zero of the literal, hence N - 1.
template <size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1); // zero bytes included
}

TEST_F(RegistryTest, DamagedFileIsReportedAndNeverOverwritten)
{
    // An octal escape takes up to three digits, so the first number is 0000, a zero byte and then
    // 1. In several cases good lines stand before the bad one: a single bad line condemns the
    // whole file.
    const QByteArray damaged[] = {
        // A zero byte within a number or a text.
        bytes("[Software\\Zel\\KestrovaII]\n\"PosX\"=dword:0000\0001\n"),
        bytes("[Software\\Zel\\KestrovaII]\n\"AliasMask\"=\">aa\0aa\"\n"),
        "[Software\\Zel\\KestrovaII]\n\"PosX\"=dword:00000001\n\"PosY\"=dword:xyz\n",
        "[Software\\Zel\\KestrovaII\n",
        "\"PosX\"=dword:00000001\n", // a value outside any key
        "[Software\\Zel\\KestrovaII]\n\"Unterminated=\"x\"\n",
        "[Software\\Zel\\KestrovaII]\n\"Bytes\"=hex:1,zz\n",
        "[Software\\Zel\\KestrovaII]\n\xff\xfe\xfd\n", // not UTF-8
    };
    for (const QByteArray &content : damaged) {
        writeAll(userFile(), content);
        TRegistry reg;
        // Reading a damaged file throws, where a missing one just gives false. Opening for writing
        // gives false, even with leave to create the key.
        EXPECT_THROW(reg.OpenKeyReadOnly(kKey), ERegistryException) << content.constData();
        EXPECT_FALSE(reg.OpenKey(kKey, true)) << content.constData();
        EXPECT_TRUE(TRegistry::readProblem(userFile()).contains(QLatin1String("damaged")))
            << content.constData();
        // No byte may change, as the damaged file may still hold values that the user can rescue
        // by hand.
        EXPECT_EQ(readAll(userFile()), content);
    }
}

} // namespace
