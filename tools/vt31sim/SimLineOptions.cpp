/*
 * Turns the command line into a SimLineOptions value and supplies the help text. parseLineOptions
 * walks the arguments once, left to right; takeInt reads and range-checks the number after an
 * option and moves the shared index past it. Arguments that are not recognised are collected in
 * order for the instrument rather than refused, so a mistyped option raises no error here. The
 * caller's options are written only once the whole line has parsed.
 */
#include "SimLineOptions.h"

namespace vt31sim {

namespace {

    // Expects *i at the option and its number in the next argument. On success *i is left on the
    // number, so the caller's ++i lands on the next option: for "--late 250" at index 0, *i
    // becomes 1 and the loop goes on at 2. On failure *value and *i stay as they were and *error
    // names the option. Both bounds are inclusive.
    bool takeInt(const QStringList &args, int *i, int min, int max, int *value, QString *error)
    {
        const QString name = args.at(*i);
        if (*i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a number").arg(name);
            return false;
        }
        bool ok = false;
        const int v = args.at(*i + 1).toInt(&ok);
        if (!ok || v < min || v > max) {
            *error = QStringLiteral("%1: %2 is not a number from %3 to %4")
                         .arg(name, args.at(*i + 1))
                         .arg(min)
                         .arg(max);
            return false;
        }
        *value = v;
        ++*i;
        return true;
    }

} // namespace

bool parseLineOptions(const QStringList &args, SimLineOptions *options, QString *error)
{
    // Filled as a local copy, so a failure halfway leaves *options untouched. Options not given
    // keep the defaults of the structs, and a repeated option takes its last value.
    SimLineOptions o;
    SimFaults &f = o.faults;
    // Ten minutes; the byte limit below is 1 MiB (1048576).
    constexpr int maxMs = 600000;
    constexpr int maxBytes = 1 << 20;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        // The range starts at 1 because address 0 stands for direct mode, which is chosen by
        // leaving the option out. --hangup starts at 1 for a similar reason: 0 means never.
        if (a == QLatin1String("--bus"))
            ok = takeInt(args, &i, 1, 255, &o.busAddress, error);
        else if (a == QLatin1String("--device")) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("--device needs a path");
                return false;
            }
            // The next argument is taken as the path even if it starts with dashes.
            o.device = args.at(++i);
        } else if (a == QLatin1String("--baud"))
            ok = takeInt(args, &i, 50, 4000000, &o.baud, error);
        else if (a == QLatin1String("--busy-polls"))
            ok = takeInt(args, &i, 0, 1000000, &o.busyPolls, error);
        else if (a == QLatin1String("--faults-from"))
            ok = takeInt(args, &i, 1, 1 << 30, &f.from, error);
        else if (a == QLatin1String("--silent"))
            f.silent = true;
        else if (a == QLatin1String("--late"))
            ok = takeInt(args, &i, 0, maxMs, &f.lateMs, error);
        else if (a == QLatin1String("--gap"))
            ok = takeInt(args, &i, 0, maxMs, &f.gapMs, error);
        else if (a == QLatin1String("--chunk"))
            ok = takeInt(args, &i, 1, maxBytes, &f.chunkSize, error);
        else if (a == QLatin1String("--chunk-gap"))
            ok = takeInt(args, &i, 0, maxMs, &f.chunkGapMs, error);
        else if (a == QLatin1String("--bad-crc"))
            f.badCrc = true;
        else if (a == QLatin1String("--truncate"))
            ok = takeInt(args, &i, 0, maxBytes, &f.truncateTo, error);
        else if (a == QLatin1String("--garbage"))
            ok = takeInt(args, &i, 0, maxBytes, &f.garbageBefore, error);
        else if (a == QLatin1String("--garbage-after"))
            ok = takeInt(args, &i, 0, maxBytes, &f.garbageAfter, error);
        else if (a == QLatin1String("--endless-busy"))
            f.endlessBusy = true;
        else if (a == QLatin1String("--busy-for"))
            ok = takeInt(args, &i, 0, maxMs, &f.busyForMs, error);
        else if (a == QLatin1String("--instrument-silent"))
            f.instrumentSilent = true;
        else if (a == QLatin1String("--hangup"))
            ok = takeInt(args, &i, 1, 1 << 30, &f.hangupAt, error);
        else
            o.instrumentArgs << a; // the simulated instrument's own options

        if (!ok)
            return false;
    }
    *options = o;
    return true;
}

QString simUsage()
{
    // The defaults quoted here (1 for --busy-polls and for --faults-from) repeat the initialisers
    // in SimLineOptions and SimFaults and must be changed together with them.
    return QStringLiteral(
        "usage: vt31sim [--bus ADDRESS] [--device PATH] [--baud RATE] [faults]\n"
        "Plays the instrument (or, with --bus, its docking station) on a new pseudo-terminal\n"
        "or on the serial device PATH. The first line of output is the path to connect to.\n"
        "  --bus ADDRESS        docking station with this address (1-255)\n"
        "  --device PATH        use this serial device instead of a pseudo-terminal\n"
        "  --baud RATE          pace the output as a line of this speed (device: its speed)\n"
        "  --busy-polls N       exception replies to polls before the answer (default 1)\n"
        "faults (from reply --faults-from N on, default 1):\n"
        "  --silent             send nothing\n"
        "  --late MS            the first byte of a reply comes MS late\n"
        "  --gap MS             a gap of MS in the middle of a reply\n"
        "  --chunk N            send replies in blocks of N bytes ...\n"
        "  --chunk-gap MS       ... with MS between the blocks\n"
        "  --bad-crc            bus: wrong CRC in every reply\n"
        "  --truncate N         cut every reply to N bytes\n"
        "  --garbage N          N noise bytes before every reply\n"
        "  --garbage-after N    N noise bytes after every reply\n"
        "  --endless-busy       bus: answer every poll with an exception reply\n"
        "  --busy-for MS        bus: answer polls busy until MS after their request\n"
        "  --instrument-silent  bus: the instrument never answers the station\n"
        "  --hangup N           close the terminal when request N arrives\n");
}

} // namespace vt31sim
