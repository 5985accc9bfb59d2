// vt31sim: the simulated instrument, directly on the line or behind its docking station.
// The first line of output is the path of the terminal to connect to.
#include "SimInstrument.h"
#include "SimLineOptions.h"
#include "SimServer.h"

#include <QCoreApplication>

#include <cstdio>

using namespace vt31sim;

namespace {

// Reads the value that follows option *i and moves *i onto it, so the caller's ++i then steps past
// both: with "--sessions 5" at index 0, *i becomes 1 and the loop goes on at 2. On failure *i and
// *value stay as they were.
bool takeNumber(const QStringList &args, int *i, int min, int max, int *value, QString *error)
{
    bool ok = false;
    // An option at the end of the list has no value; ok then stays false and the error below is
    // reported.
    const int v = *i + 1 < args.size() ? args.at(*i + 1).toInt(&ok) : 0;
    if (!ok || v < min || v > max) {
        *error
            = QStringLiteral("%1 needs a number from %2 to %3").arg(args.at(*i)).arg(min).arg(max);
        return false;
    }
    *value = v;
    ++*i;
    return true;
}

// The instrument's own options: what it holds and how it fails.
bool parseInstrumentOptions(const QStringList &args, SimOptions *o, QString *error)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        int v = 0;
        // Tells the two failures apart: it turns false only when a known option has a bad value.
        // An unknown name leaves it true and so reaches the last branch, while a bad value skips
        // that branch and keeps the message from takeNumber.
        bool ok = true;
        if (a == QLatin1String("--sessions") && (ok = takeNumber(args, &i, 0, 1000, &v, error)))
            o->logger.sessions = v;
        else if (a == QLatin1String("--channels") && (ok = takeNumber(args, &i, 0, 8, &v, error)))
            o->logger.channels = v;
        else if (a == QLatin1String("--length")
            && (ok = takeNumber(args, &i, 0, 1000000, &v, error)))
            o->logger.length = v;
        else if (a == QLatin1String("--interval")
            && (ok = takeNumber(args, &i, 1, 65535, &v, error)))
            o->logger.interval = v;
        else if (a == QLatin1String("--sensors") && (ok = takeNumber(args, &i, 0, 8, &v, error)))
            o->sensors = v;
        else if (a == QLatin1String("--firmware")
            && (ok = takeNumber(args, &i, 0, 65535, &v, error)))
            o->firmware = static_cast<quint16>(v);
        else if (a == QLatin1String("--serial")
            && (ok = takeNumber(args, &i, 0, 1 << 30, &v, error)))
            o->serial = v;
        else if (a == QLatin1String("--language") && (ok = takeNumber(args, &i, 0, 1, &v, error)))
            o->language = static_cast<quint8>(v);
        else if (a == QLatin1String("--bad-checksum"))
            o->badNativeChecksum = true;
        else if (a == QLatin1String("--stay-off"))
            o->stayOffAfterKeyOff = true;
        else if (ok) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Printed after simUsage() both for --help and for a bad command line; keep it in step with the
// names parseInstrumentOptions accepts.
QString instrumentUsage()
{
    return QStringLiteral("instrument:\n"
                          "  --sessions N --channels N --length N --interval S   the datalogger\n"
                          "  --sensors N --firmware N --serial N --language 0|1\n"
                          "  --bad-checksum       wrong native checksum in every reply\n"
                          "  --stay-off           no answer after the OFF key\n");
}

} // namespace

// Exit codes: 0 after help or a hang-up, 1 when the line cannot be opened, 2 for a bad command
// line.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    // Looked for before any parsing, so help also works beside options that would be refused.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(qPrintable(simUsage() + instrumentUsage()), stdout);
        return 0;
    }

    SimLineOptions line;
    SimOptions model;
    QString error;
    // The || stops at the first failure, so error holds that parser's message and instrumentArgs
    // is read only after the line options were accepted.
    if (!parseLineOptions(args, &line, &error)
        || !parseInstrumentOptions(line.instrumentArgs, &model, &error)) {
        std::fprintf(stderr, "vt31sim: %s\n%s", qPrintable(error),
            qPrintable(simUsage() + instrumentUsage()));
        return 2;
    }

    // Declared before server because both handlers keep a reference to it; locals are destroyed in
    // reverse order, so it outlives them.
    SimInstrument instrument(model);
    SimServer server;
    // Both handlers are set whatever the mode; the bus address given to start() decides which one
    // is used.
    server.setStreamHandler(
        [&instrument](QByteArrayView bytes) { return instrument.feed(bytes.toByteArray()); });
    // Translates between the station's BusRecord and the instrument's SimRecord; an empty result
    // passes on the instrument's silence, which the station reports as StationNoReply.
    server.setRecordHandler([&instrument](const BusRecord &r) -> std::optional<BusRecord> {
        const std::optional<SimRecord> reply
            = instrument.handleRequest(r.obj, static_cast<quint8>(r.mode), r.data);
        if (!reply)
            return std::nullopt;
        return BusRecord { reply->obj, reply->mode, reply->data };
    });
    if (!server.start(line, &error)) {
        std::fprintf(stderr, "vt31sim: %s\n", qPrintable(error));
        return 1;
    }
    // Ends app.exec() below with 0, so a hang-up counts as a normal end of the program.
    QObject::connect(server.port(), &SimPort::hungUp, &app, [] { QCoreApplication::exit(0); });

    std::printf("%s\n", qPrintable(server.path()));
    // Into a pipe, stdout is normally buffered in full; without the flush, a program waiting for
    // the path would not get it while the event loop runs.
    std::fflush(stdout);
    return app.exec();
}
