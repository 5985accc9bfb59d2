// Feeds bytes to the text export. A device that loads is exported to a file twice, once with
// each separator the program writes (';' for .CSV, Tab for .TXT), and each file must hold
// exactly the table as the table services show it: the HeaderRowCount() title rows from
// GetHeaderCell, then every row from GetCell, each field followed by the separator, each line
// ended by CR LF. On the way every cell's bytes are checked against its screen text, which
// comes straight from the shared routines (fixedText, dateTimeText, ...) of Tools.
//
// The last byte of the input chooses the settings of the two exports: the locale (decimal
// comma or point, date and time forms), whether the time column shows the date, and whether
// the place stands in the session's header row only. The second export takes other settings
// than the first.
#include "Devdat.h"
#include "FuzzApp.h"
#include "LoadDevice.h"
#include "Tools.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const std::array<QLocale, 4> &locales()
{
    static const std::array<QLocale, 4> list { QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::English, QLocale::UnitedKingdom),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::English, QLocale::UnitedStates) };
    return list;
}

struct Settings
{
    int locale;
    bool showDate;
    bool placeHead;
    char separator;
};

// Where each field of the expected text starts, to name the first difference.
struct Field
{
    qsizetype offset;
    qint64 row; // -1 - title line for the title rows
    int col;
};

[[noreturn]] void fail(const Settings &s, const char *what, qint64 row, int col,
    const QByteArray &expected, const QByteArray &actual)
{
    std::fprintf(stderr,
        "export fuzz: %s at %s %lld, column %d (locale %s, date %d, place head %d, "
        "separator %d)\n  expected \"%s\"\n  written  \"%s\"\n",
        what, row < 0 ? "title line" : "row", static_cast<long long>(row < 0 ? -1 - row : row), col,
        qPrintable(locales()[size_t(s.locale)].name()), int(s.showDate), int(s.placeHead),
        int(s.separator), expected.toPercentEncoding(" ;,.:/-").constData(),
        actual.toPercentEncoding(" ;,.:/-").constData());
    std::abort();
}

// The table cell by cell, with the start of every field.
QByteArray tableText(
    const TDevice &device, qint64 rows, const Settings &s, std::vector<Field> &fields)
{
    const int columns = device.GetChannelCount();
    const int headerRows = device.HeaderRowCount();
    QByteArray result;
    for (int line = 0; line < headerRows; ++line) {
        for (int col = 0; col < columns; ++col) {
            int style = 0, color = 0, styleText = 0, colorText = 0;
            QByteArray bytes;
            QString text;
            const int kind = line - headerRows + 3;
            device.GetHeaderCell(col, kind, style, color, bytes);
            device.GetHeaderCellText(col, kind, styleText, colorText, text);
            if (bytes != toCp1252(text))
                fail(s, "header cell bytes differ from its text", -1 - line, col, toCp1252(text),
                    bytes);
            fields.push_back({ result.size(), -1 - line, col });
            result += bytes;
            result += s.separator;
        }
        result += "\r\n";
    }
    for (qint64 row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            int level = 0, levelText = 0;
            char align = 0, alignText = 0;
            QByteArray bytes;
            QString text;
            device.GetCell(col, int(row), level, align, bytes);
            device.GetCellText(col, int(row), levelText, alignText, text);
            if (bytes != toCp1252(text))
                fail(s, "cell bytes differ from its text", row, col, toCp1252(text), bytes);
            fields.push_back({ result.size(), row, col });
            result += bytes;
            result += s.separator;
        }
        result += "\r\n";
    }
    return result;
}

void exportAndCompare(TDevice &device, const Settings &s)
{
    QLocale::setDefault(locales()[size_t(s.locale)]);
    ShowDate = s.showDate;
    device.PlaceHead = s.placeHead;

    // Made and removed for each export; the export writes it by its name.
    QTemporaryFile target;
    if (!target.open()) {
        std::fprintf(stderr, "export fuzz: no temporary file\n");
        std::abort();
    }
    const QString name = target.fileName();
    try {
        device.ExportText(name, s.separator);
    } catch (const EDevdatError &e) {
        std::fprintf(stderr, "export fuzz: the export failed: %s\n", qPrintable(e.message()));
        std::abort();
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "export fuzz: cannot read %s\n", qPrintable(name));
        std::abort();
    }
    const QByteArray written = file.readAll();

    const qint64 rows = device.CountRows();
    std::vector<Field> fields;
    const QByteArray expected = tableText(device, rows, s, fields);
    // Never empty: there is a title line at least.
    if (expected.isEmpty() || fields.size() < size_t(device.GetChannelCount()))
        fail(s, "no table to compare", 0, 0, expected, written);
    if (written == expected)
        return;

    const auto diff
        = std::mismatch(expected.begin(), expected.end(), written.begin(), written.end());
    const qsizetype at = diff.first - expected.begin();
    // The field that holds the first difference (or the line end after the last field).
    auto field = std::upper_bound(fields.begin(), fields.end(), at,
        [](qsizetype offset, const Field &f) { return offset < f.offset; });
    if (field == fields.begin()) {
        fail(s, "the text differs before the first field", -1, 0, expected.left(at + 40),
            written.left(at + 40));
    }
    --field;
    const qsizetype from = field->offset;
    const qsizetype next = field + 1 != fields.end() ? (field + 1)->offset : expected.size();
    qsizetype writtenEnd = from;
    while (writtenEnd < written.size() && writtenEnd - from < (next - from) + 40
        && written[writtenEnd] != '\n')
        ++writtenEnd;
    fail(s, "the export differs from the table", field->row, field->col,
        expected.mid(from, next - from), written.mid(from, writtenEnd - from));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keepApplication<QCoreApplication>("export_fuzzer");
    QLocale::setDefault(locales()[0]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TDevice device;
    if (!loadDevice(device, data, size))
        return 0;
    const unsigned options = size > 0 ? data[size - 1] : 0;
    const int locale = int(options % 4);
    const bool showDate = options & 4;
    const bool placeHead = options & 8;
    exportAndCompare(device, { locale, showDate, placeHead, ';' });
    exportAndCompare(
        device, { (locale + 1 + int(options >> 4) % 3) % 4, !showDate, !placeHead, '\t' });
    return 0;
}
