// Options of the simulator: where it listens, whether it plays the docking station, how fast
// its line is, and the faults it plays.
#pragma once

#include <QString>
#include <QStringList>

namespace vt31sim {

// Faults of the line and of the docking station. Each applies to every reply from reply
// number `from` on (1 = the first), so that a test can let a login pass and then fail.
struct SimFaults
{
    int from = 1;
    bool silent = false; // nothing is sent at all
    int lateMs = 0; // the first byte of a reply comes this late
    int gapMs = 0; // one gap of this length in the middle of a reply
    int chunkSize = 0; // a reply goes out in blocks of this many bytes ...
    int chunkGapMs = 0; // ... with these gaps between them
    bool badCrc = false; // bus: the CRC of every station reply is wrong
    int truncateTo = -1; // a reply is cut to this many bytes
    int garbageBefore = 0; // a burst of noise bytes before a reply
    int garbageAfter = 0; // a burst of noise bytes after a reply
    bool endlessBusy = false; // bus: polls are answered with exception replies for ever
    int busyForMs = 0; // bus: polls are answered busy until this long after their request
    bool instrumentSilent = false; // bus: the instrument behind the station never answers
    int hangupAt = 0; // the terminal is closed when request number N arrives (0: never)
};

struct SimLineOptions
{
    int busAddress = 0; // 0: direct mode; 1 to 255: the docking station with this address
    QString device; // empty: a new pseudo-terminal
    int baud = 0; // 0: no pacing on a pseudo-terminal; a device keeps its default speed
    int busyPolls = 1; // bus: exception replies to polls before the answer is ready
    SimFaults faults;
    QStringList instrumentArgs; // what the line and station options left: the instrument's
};

// Parses the command line (without the program name); arguments that are not line or station
// options go to instrumentArgs in order. On failure returns false and sets *error.
bool parseLineOptions(const QStringList &args, SimLineOptions *options, QString *error);

// The usage text of the program.
QString simUsage();

} // namespace vt31sim
