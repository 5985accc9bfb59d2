// Text export of the table and the proposed path of a new data file.
#include "TableFixture.h"

#include "Devdat.h"
#include "DevdatExport.h"
#include "TestMain.h"
#include "Tools.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tablefixture;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a missing export
// cannot pass for one that was written but has no content.
QByteArray readAll(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

// The table as GetHeaderCell and GetCell show it, cell by cell.
QByteArray tableText(TDevice &device, char separator)
{
    const qint64 rows = device.CountRows();
    const int columns = device.GetChannelCount();
    const int headerRows = device.HeaderRowCount();
    QByteArray result;
    for (int line = 0; line < headerRows; ++line) {
        for (int col = 0; col < columns; ++col) {
            int style = 0, color = 0;
            QByteArray text;
            // Header rows are addressed from the end: the last one is always number 2. With three
            // header rows the loop asks for 0, 1 and 2; with two it asks for 1 and 2.
            device.GetHeaderCell(col, line - headerRows + 3, style, color, text);
            // The separator follows each cell, the last of a line included, so a line of six cells
            // holds six separators before its line end.
            result += text + separator;
        }
        result += "\r\n";
    }
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            int level = 0;
            char align = 0;
            QByteArray text;
            device.GetCell(col, row, level, align, text);
            result += text + separator;
        }
        result += "\r\n";
    }
    return result;
}

class Export : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    // GoogleTest builds a new fixture object for each test, so each one writes into its own empty
    // folder, which is removed with the fixture.
    QTemporaryDir dir;
    ShowDateGuard showDate { true };
};

} // namespace

// Each export is compared twice: with a stored file, which pins the exact bytes, and with the
// cells, which ties the file to what the table shows under the same locale.
TEST_F(Export, FilesByteForByte)
{
    struct Case
    {
        // Names both the stored file to compare with and the file written into the temporary
        // folder.
        const char *expected;
        QLocale locale;
        bool timeDevice;
        char separator;
    };
    const Case cases[] = {
        { "table_time_en.csv", QLocale(QLocale::English, QLocale::UnitedStates), true, ';' },
        { "table_time_de.csv", QLocale(QLocale::German, QLocale::Germany), true, ';' },
        { "table_index_en.txt", QLocale(QLocale::English, QLocale::UnitedStates), false, '\t' },
        { "table_index_de.txt", QLocale(QLocale::German, QLocale::Germany), false, '\t' },
    };
    for (const Case &c : cases) {
        LocaleGuard locale(c.locale);
        auto device = c.timeDevice ? timeDevice() : indexDevice();
        const QString name = path(QString::fromLatin1(c.expected));
        device->ExportText(name, c.separator);
        const QByteArray written = readAll(name);
        EXPECT_EQ(written, readAll(testenv::dataFile(QString::fromLatin1(c.expected))))
            << c.expected;
        EXPECT_EQ(written, tableText(*device, c.separator)) << c.expected;
        // Writing the text only reads the table, so the device must not count as changed
        // afterwards.
        EXPECT_FALSE(device->GetModified());
    }
}

TEST_F(Export, OverwritesAndFollowsOrderSelectionAndSwitches)
{
    LocaleGuard locale(QLocale(QLocale::German, QLocale::Germany));
    auto device = timeDevice();
    const QString name = path("t.csv");
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Old content that is not cut off would stay behind the new text, and the comparison of the
    // whole file below would fail.
    old.write(QByteArray(100000, 'x'));
    old.close();

    ShowDate = false;
    device->PlaceHead = true;
    // The second move counts columns in the order the first one left. Taking the columns as a b c
    // d e f, the first gives a f b c d e and the second a f c d b e; swapping the calls would give
    // another table.
    device->MoveColumn(5, 1);
    device->MoveColumn(2, 4);
    device->SetSessionSelected(2, true);
    device->SetSessionSelected(4, false);
    device->ExportText(name, ';');
    EXPECT_EQ(readAll(name), tableText(*device, ';'));
    // Titles in the channels' language (English), not the locale's.
    EXPECT_TRUE(readAll(name).startsWith(";;CO-mg;;;;\r\nTime;Place;Carbon monoxide;Event;"));
}

// Lists as a damaged or foreign file may hold them: times out of order, equal times, values
// of every type. The export must still show exactly the cells. Two sessions are long enough
// to be written in several blocks by several threads.
TEST_F(Export, SameTextsAsTheCellsOnIrregularData)
{
    LocaleGuard locale(QLocale(QLocale::English, QLocale::UnitedStates));
    // The fixed seed makes each run build the same data. One more or one less draw anywhere below
    // shifts all values after it.
    QRandomGenerator random(20240517);
    auto device = std::make_unique<TDevice>();
    device->LanguageWord = 0;
    // This reference and the pointers below are kept while further channels are added, so the
    // device must not move its channels in memory.
    TDLSpHead &time = addChannel(*device, 0, KindTime, 0, 0, 1);
    std::vector<TDLSpHead *> channels;
    channels.push_back(&addChannel(*device, 1, 1, 4, 1, 1));
    channels.push_back(&addChannel(*device, 1, 9, 1, 2, 0));
    channels.push_back(&addChannel(*device, 1, KindEvent, 0, 3, 1));
    channels.push_back(&addChannel(*device, 1, KindSignal, 0, 4, 1));
    channels.push_back(&addChannel(*device, 1, KindPlace, 0, 5, 1));
    channels[0]->Decimals = 3;
    channels[1]->SetScaling(2, 4, 0.001, 17.25);
    channels[2]->SetAlias("E");

    for (int s = 0; s < 6; ++s) {
        addSession(*device, 100 + s, T0 + s * 1000000, T0 + s * 1000000 + 5000,
            QByteArray("P;") + QByteArray::number(s), s != 2);
        ChannelBuilder times(time);
        times.session(100 + s);
        std::vector<qint32> keys;
        // Session 3 spreads 20000 rows over at most 30 different times, from T0 to T0 + 203, so
        // most are repeated and they fall into the time span of session 0. In the others a step of
        // 13 with a jitter of 0 or 1 keeps the times strictly ascending.
        const int rows = s == 1 ? 30000 : (s == 3 ? 20000 : 40);
        for (int r = 0; r < rows; ++r) {
            // Session 3 has its times out of order and repeated.
            const qint32 key = s == 3 ? T0 + int(random.bounded(30)) * 7
                                      : T0 + s * 1000000 + r * 13 + int(random.bounded(2));
            keys.push_back(key);
            times.integer(key, key, quint16(random.bounded(32)));
        }
        for (TDLSpHead *channel : channels) {
            ChannelBuilder values(*channel);
            values.session(100 + s);
            std::vector<qint32> own = keys;
            // Session 3 keeps its disorder, so its value lists run through the times in the same
            // jumbled order as its time list.
            if (s != 3)
                std::sort(own.begin(), own.end());
            for (qint32 key : own) {
                // About a quarter of the values is left out, drawn anew for each channel, so rows
                // with gaps in different columns arise.
                if (random.bounded(4) == 0)
                    continue;
                const quint16 status = quint16(random.bounded(64));
                // The type is drawn without regard to the channel's kind. Draws 3 and 4 both reach
                // the default, so about two fifths are numbers.
                switch (random.bounded(5)) {
                case 0:
                    // One text holds the separator itself and outer blanks, the other starts with
                    // a control character.
                    values.text(key, random.bounded(2) ? " x;y " : "\x01z", status);
                    break;
                case 1:
                    values.integer(key, int(random.bounded(64)), status);
                    break;
                case 2:
                    values.noValue(key, 4, status);
                    break;
                default:
                    // Gives values from -300 up to just under 700, so both signs occur.
                    values.number(key, (random.generateDouble() - 0.3) * 1000, status);
                    break;
                }
            }
        }
    }
    device->PlaceHead = true;
    device->MoveColumn(5, 2);
    const QString name = path("irregular.csv");
    for (bool withDate : { true, false }) {
        ShowDate = withDate;
        device->ExportText(name, ';');
        EXPECT_EQ(readAll(name), tableText(*device, ';')) << withDate;
    }
}

TEST_F(Export, DeviceWithoutChannels)
{
    TDevice device;
    addSession(device, 1, T0, T0, "P", true);
    const QString name = path("empty.txt");
    device.ExportText(name, '\t');
    // Without columns, each header line and each row shrinks to its bare line end.
    EXPECT_EQ(readAll(name), QByteArray("\r\n\r\n\r\n"));
    EXPECT_EQ(readAll(name), tableText(device, '\t'));
}

TEST_F(Export, FailuresNameTheFile)
{
    auto device = indexDevice();
    const QString missing = path("no/such/folder/t.txt");
    try {
        device->ExportText(missing, '\t');
        // Reached only when the export returns without throwing, which would otherwise go
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EDevdatError &e) {
        EXPECT_EQ(e.kind(), EDevdatError::CreateFile);
        EXPECT_TRUE(e.message().contains(missing)) << e.message().toStdString();
    }
    // This Linux device can be opened but refuses each write as if the disk were full, so the
    // error must be WriteFile and not CreateFile. Where it does not exist, the test ends here.
    if (!QFile::exists("/dev/full"))
        return;
    // A long table too: its rows are written by other threads, which must stop cleanly.
    auto longDevice = std::make_unique<TDevice>();
    TDLSpHead &time = addChannel(*longDevice, 0, KindTime, 0, 0, 1);
    TDLSpHead &oxygen = addChannel(*longDevice, 1, 1, 4, 1, 1);
    addSession(*longDevice, 1, T0, T0 + 100000, "P", true);
    ChannelBuilder times(time);
    ChannelBuilder values(oxygen);
    times.session(1);
    values.session(1);
    for (int r = 0; r < 100000; ++r) {
        times.integer(T0 + r, T0 + r);
        values.number(T0 + r, r * 0.25);
    }
    for (TDevice *d : { device.get(), longDevice.get() }) {
        try {
            d->ExportText("/dev/full", '\t');
            ADD_FAILURE() << "no error";
        } catch (const EDevdatError &e) {
            EXPECT_EQ(e.kind(), EDevdatError::WriteFile);
            EXPECT_TRUE(e.message().contains("/dev/full")) << e.message().toStdString();
        }
    }
}

TEST(DataPath, BySettings)
{
    struct Case
    {
        const char *dataDir;
        const char *user;
        int extDir;
        int extName;
        const char *expected;
    };
    // A folder setting of 0 or 9 adds no subfolder, 1 takes the number and 2 year and month. A
    // name setting of 0 leaves the path ending in a slash, 1 takes the number, 2 the user and 3
    // the full date. Doubled slashes become one, and the semicolon in a user name turns into an
    // underscore while dot and blank stay.
    const Case cases[] = {
        { "/home/ann/Data", "Ann", 2, 3, "/home/ann/Data/2024-05/2024-05-17" },
        { "/home/ann/Data", "Ann", 0, 0, "/home/ann/Data/" },
        { "/home/ann/Data/", "Ann", 0, 0, "/home/ann/Data/" },
        { "/home/ann//Data", "Ann", 1, 1, "/home/ann/Data/00004711/00004711" },
        { "/data", "A;B", 0, 2, "/data/A_B" },
        { "/data", "J. Doe", 9, 2, "/data/J. Doe" },
        { "", "Ann", 0, 2, "/Ann" },
    };
    for (const Case &c : cases) {
        // Starts with other text to show that the result replaces the old content instead of being
        // appended to it.
        QString path = "stale";
        BuildDataPath(QString::fromLatin1(c.dataDir), QString::fromLatin1(c.user), "00004711", path,
            c.extDir, c.extName, QDate(2024, 5, 17));
        EXPECT_EQ(path, QString::fromLatin1(c.expected)) << c.dataDir << " " << c.user;
    }
    QString path;
    // The folder alone has 300 characters, so the path is cut to exactly 250.
    BuildDataPath(QString(300, 'd'), "Ann", "1", path, 0, 2, QDate(2024, 5, 17));
    EXPECT_EQ(path.size(), 250);
}
