// mkdatafile: writes a valid data file of the size and shape its options ask for.
#include "DataFileGen.h"
#include "Devdat.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <limits>

namespace {

// Empty parts are skipped, so "1,,3" gives 1 and 3, while "" or "," leaves the list empty and
// counts as a failure. out is cleared first and filled on the way: after "5,x" it holds 5 although
// the result is false, so a caller has to look at the result before using the list.
bool parseIntList(const QString &text, QList<int> &out)
{
    out.clear();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        out << value;
    }
    return !out.isEmpty();
}

// Numbers as C reads them ("1e-300", "-0", "nan", "-inf"), separated by commas.
bool parseNumberList(const QString &text, QList<double> &out)
{
    out.clear();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        // The C locale reads a point as the decimal sign whatever the user's locale is, which
        // leaves the comma free to separate the numbers.
        const double value = QLocale::c().toDouble(part.trimmed(), &ok);
        if (!ok)
            return false;
        out << value;
    }
    return !out.isEmpty();
}

} // namespace

// Options are declared, parsed and copied into a DataFileShape, whose own defaults stand wherever
// an option is absent. All complaints about values are gathered in ok before the program gives up,
// so one run reports several mistakes. The exit code is 0 when the file is written, 1 when
// building or saving throws EDevdatError and 2 for wrong usage.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes a data file of the given shape."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The data file to write."));
    // The values in brackets in the help texts repeat the defaults of DataFileShape. Nothing ties
    // the two together, so a changed default has to be changed here as well.
    const QCommandLineOption sessions(
        QStringLiteral("sessions"), QStringLiteral("Sessions (2)."), QStringLiteral("n"));
    const QCommandLineOption rows(
        QStringLiteral("rows"), QStringLiteral("Rows per session (10)."), QStringLiteral("n"));
    const QCommandLineOption interval(QStringLiteral("interval"),
        QStringLiteral("Seconds between rows (60)."), QStringLiteral("s"));
    const QCommandLineOption channels(
        QStringLiteral("channels"), QStringLiteral("Value channels (3)."), QStringLiteral("n"));
    const QCommandLineOption gases(QStringLiteral("gases"),
        QStringLiteral("Gas numbers of the value channels, in turn (1,3,4)."),
        QStringLiteral("list"));
    const QCommandLineOption units(QStringLiteral("units"),
        QStringLiteral("Unit numbers of the value channels, in turn (1,2,1)."),
        QStringLiteral("list"));
    const QCommandLineOption types(QStringLiteral("types"),
        QStringLiteral(
            "Value types of the value channels, in turn: 1 float, 2 text, 3 integer (1)."),
        QStringLiteral("list"));
    // An option declared without a value name is a plain switch: it takes no argument and is asked
    // for with isSet alone.
    const QCommandLineOption index(
        QStringLiteral("index"), QStringLiteral("An index column instead of the time column."));
    const QCommandLineOption event(
        QStringLiteral("event"), QStringLiteral("Add an event channel."));
    const QCommandLineOption signal(
        QStringLiteral("signal"), QStringLiteral("Add a signal channel."));
    const QCommandLineOption place(QStringLiteral("place"), QStringLiteral("Add a place channel."));
    const QCommandLineOption statuses(
        QStringLiteral("statuses"), QStringLiteral("Fault and alarm statuses on some values."));
    const QCommandLineOption aliases(
        QStringLiteral("aliases"), QStringLiteral("Aliases on the value channels."));
    const QCommandLineOption scaling(
        QStringLiteral("scaling"), QStringLiteral("Scale every second value channel."));
    const QCommandLineOption sparse(QStringLiteral("sparse"),
        QStringLiteral("Percent of the values left out (0)."), QStringLiteral("percent"));
    const QCommandLineOption numbers(QStringLiteral("numbers"),
        QStringLiteral("Numbers of the float channels, in turn, instead of random ones "
                       "(nan, inf and -inf too)."),
        QStringLiteral("list"));
    const QCommandLineOption readings(QStringLiteral("readings"),
        QStringLiteral("Readings as an instrument logs them instead of random numbers: slow "
                       "drifts and a few peaks past the alarm limits of --limits."));
    const QCommandLineOption decimals(QStringLiteral("decimals"),
        QStringLiteral("Decimals of the value channels; scaled ones show one more (2)."),
        QStringLiteral("n"));
    const QCommandLineOption sensors(
        QStringLiteral("sensors"), QStringLiteral("Sensors (0)."), QStringLiteral("n"));
    const QCommandLineOption limits(
        QStringLiteral("limits"), QStringLiteral("Sensors with alarm limits."));
    const QCommandLineOption sensorData(
        QStringLiteral("sensor-data"), QStringLiteral("Sensors with their sensor-data block."));
    const QCommandLineOption language(QStringLiteral("language"),
        QStringLiteral("Language code, 0 German (1)."), QStringLiteral("code"));
    const QCommandLineOption info(
        QStringLiteral("info"), QStringLiteral("The device's info text."), QStringLiteral("text"));
    const QCommandLineOption seed(QStringLiteral("seed"),
        QStringLiteral("Seed of the generated values (1)."), QStringLiteral("n"));
    // An option missing from this list is unknown to the parser, and process() would then end the
    // program with an error when the user gives it.
    parser.addOptions({ sessions, rows, interval, channels, gases, units, types, index, event,
        signal, place, statuses, aliases, scaling, sparse, numbers, readings, decimals, sensors,
        limits, sensorData, language, info, seed });
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // arguments that were parsed without error.
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "mkdatafile: name one file to write (see --help)\n");
        return 2;
    }

    DataFileShape shape;
    bool ok = true;
    // An absent option leaves target as it is, which keeps the default of the shape. A value that
    // is no integer or lies outside min to max also leaves target alone, but clears ok; parsing
    // goes on so that later options are checked too.
    auto number = [&](const QCommandLineOption &option, int &target, int min, int max) {
        if (!parser.isSet(option))
            return;
        bool good = false;
        const int value = parser.value(option).toInt(&good);
        if (!good || value < min || value > max) {
            std::fprintf(stderr, "mkdatafile: --%s wants a number from %d to %d\n",
                qPrintable(option.names().first()), min, max);
            ok = false;
            return;
        }
        target = value;
    };
    // Unlike number, this may leave a partly filled target after a failure. That does no harm
    // because ok is then false and main returns before makeDevice sees the shape.
    auto list = [&](const QCommandLineOption &option, QList<int> &target) {
        if (parser.isSet(option) && !parseIntList(parser.value(option), target)) {
            std::fprintf(stderr, "mkdatafile: --%s wants a comma-separated list of numbers\n",
                qPrintable(option.names().first()));
            ok = false;
        }
    };
    number(sessions, shape.sessions, 0, 65535);
    number(rows, shape.rows, 0, 1 << 28);
    number(interval, shape.interval, 1, 86400);
    number(channels, shape.valueChannels, 0, 8000);
    number(sparse, shape.sparsePercent, 0, 100);
    number(decimals, shape.decimals, 0, 30);
    number(sensors, shape.sensors, 0, 10000);
    number(language, shape.language, 0, 15);
    // number writes to an int while the seed field is unsigned, so the value goes through this
    // variable. The upper bound is the largest int, which makes the cast below exact.
    int seedValue = 1;
    number(seed, seedValue, 0, 0x7FFFFFFF);
    shape.seed = static_cast<quint32>(seedValue);
    list(gases, shape.gases);
    list(units, shape.units);
    list(types, shape.valueTypes);
    // These numbers get no range check, since nan and the infinities are wanted values too.
    if (parser.isSet(numbers) && !parseNumberList(parser.value(numbers), shape.numbers)) {
        std::fprintf(stderr, "mkdatafile: --numbers wants a comma-separated list of numbers\n");
        ok = false;
    }
    // The three loops below run over the default lists as well when the options are absent. The
    // message is printed once for each number out of range, so "0,0" after --gases gives it twice.
    for (int gas : shape.gases) {
        if (gas < 1 || gas > 1019) {
            std::fprintf(stderr, "mkdatafile: gas numbers run from 1 to 1019\n");
            ok = false;
        }
    }
    for (int unit : shape.units) {
        if (unit < 0 || unit > 31) {
            std::fprintf(stderr, "mkdatafile: unit numbers run from 0 to 31\n");
            ok = false;
        }
    }
    for (int type : shape.valueTypes) {
        if (type < 1 || type > 3) {
            std::fprintf(stderr, "mkdatafile: value types are 1, 2 and 3\n");
            ok = false;
        }
    }
    // Every time must stay a signed 32-bit number of seconds.
    const qint64 span = qint64(shape.sessions) * (qint64(shape.rows) * shape.interval + 3600);
    // The sum is done in 64 bits because the largest accepted options give about 1.5e18, far past
    // 32 bits. A session counts as rows times interval plus the hour to the next one: the defaults
    // give 2 * (10 * 60 + 3600) = 8400 seconds, and 753736447 seconds are left after
    // FirstSessionStart.
    if (FirstSessionStart + span > std::numeric_limits<qint32>::max()) {
        std::fprintf(stderr, "mkdatafile: sessions, rows and interval reach past the year 2048\n");
        ok = false;
    }
    if (!ok)
        return 2;
    // The switch is the reverse of the field: without --index the shape gets a time column. The
    // lines below copy their switches straight.
    shape.timeColumn = !parser.isSet(index);
    shape.event = parser.isSet(event);
    shape.signal = parser.isSet(signal);
    shape.place = parser.isSet(place);
    shape.statuses = parser.isSet(statuses);
    shape.aliases = parser.isSet(aliases);
    shape.scaling = parser.isSet(scaling);
    shape.limits = parser.isSet(limits);
    shape.sensorData = parser.isSet(sensorData);
    shape.readings = parser.isSet(readings);
    // The field holds one byte per character, so characters outside Latin-1 are lost here. An
    // empty text has the same effect as leaving the option out, because an empty info is not
    // stored.
    if (parser.isSet(info))
        shape.info = parser.value(info).toLatin1();

    // Building and saving share one handler, so a shape that makeDevice refuses with EDevdatError
    // is reported in the same way as a file that cannot be written.
    try {
        std::unique_ptr<TDevice> device = makeDevice(shape);
        device->SaveToFile(parser.positionalArguments().first());
    } catch (const EDevdatError &error) {
        std::fprintf(stderr, "mkdatafile: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
