// The datalogger without its window: the recorder options of object 20 and their logger-object
// line, the blocks of a read-out (object 21) and the hand-over of a read-out to the driver.
// The device window's Datalogger page and read-out action run on these.
#pragma once

#include "DeviceStores.h"
#include "Vt31linkHead.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

// Data bytes of object 20.
constexpr int RecOptModeByte = 0; // bits 0-1 value mode, bit 4 memory mode
constexpr int RecOptIntervalByte = 1; // 16-bit seconds
constexpr int RecOptFirstObjectByte = 3; // the 12 logger objects, 255 = none
constexpr int LoggerObjectCount = 12;
constexpr int RecOptBlockCountByte = 15; // 16-bit stored blocks
constexpr int RecOptUsedByte = 17; // percent
constexpr int RecOptLength = 18;

using TLoggerObjects = std::array<quint8, LoggerObjectCount>;

// The logger objects as the line the user edits: each number in decimal followed by a comma.
QString LoggerObjectLine(const TLoggerObjects &objects);
// The line read back: at most 255 characters; tokens up to a comma, each cut to 4 characters;
// a token that is not a decimal integer (leading blanks and a sign allowed) gives 255; each
// value keeps its low 8 bits; the first 12 count and the rest of the 12 become 255.
TLoggerObjects ParseLoggerObjectLine(const QString &text);

// The logger-object configuration file: its first line, or the text followed by CR LF. On
// failure the result is false and error names the file.
bool ReadLoggerObjectFile(const QString &path, QString &line, QString &error);
bool WriteLoggerObjectFile(const QString &path, const QString &text, QString &error);

// Recording interval as the page shows it: minutes 0-60 and seconds 0-59 after the clamp of
// the minutes field.
struct TRecInterval
{
    int Minutes = 0;
    int Seconds = 0;
};
TRecInterval SplitRecInterval(int seconds);

// What became of one object 21 reply.
enum class TDlFiled {
    Block, // stored in the slot of its block number
    End, // data length 0: no further block
    NoSlot, // block number 0, or more than one slot past the end: dropped
};

// Files one object 21 reply (the engine's dispatch): slot n - 1 gets the whole reply of block
// n, the array growing by one slot for the block just past its end; data length 0 sets
// DlEnd. Slots that get no block stay zero-filled (ModeDlc 0).
TDlFiled FileDlBlock(TFrameArray &DlData, bool &DlEnd, const TFrameRec &reply);
// True when no slot received a block.
bool DlMemoryEmpty(const TFrameArray &DlData);

// The instrument's block numbers are 16-bit: a read-out that has not ended after this many
// blocks never will.
constexpr int DlMaxBlocks = 65535;

enum class TDlReadOutcome {
    Complete, // the instrument's empty reply ended it
    Abandoned, // a command answered 255
    Incomplete, // DlMaxBlocks blocks without an end
};
// Asks for the first block and then for the next ones until DlEnd is set. execute runs one
// request (255: abandoned), its dispatch filing the replies; advance is called before each
// further request.
TDlReadOutcome ReadDlBlocks(const bool &DlEnd, const std::function<int(TFrameRec &)> &execute,
    const std::function<void()> &advance = {});

// The parameters of DlToFile. The user name and the records must outlive the call.
TDlToFileParams MakeDlToFileParams(const TFrameRec &deviceInfo, const QByteArray &userName,
    const TFrameArray &sensors, const TFrameArray &limitSets);

// Result of handing a read-out to the driver.
struct TDlFileResult
{
    QString Path; // the read-out file, empty when none was written
    QString Error; // what to tell the user when there is no file to open
};
// The folder where the driver keeps the read-outs: in the user's own data, so that one
// closed without a save outlives a reboot.
QString DlReadOutFolder();

// Calls DlToFile with a cleared name buffer and checks that the file it names is there. An
// error names the folder and the reason (a full disk, a folder that cannot be made).
TDlFileResult WriteDlFile(const TDlToFileParams &params, const TFrameArray &blocks);

// Texts of the read-out.
extern const char *const SDlEmpty; // "The Datalogger is Empty!"
QString DlDroppedText(int dropped);
QString DlSaveAgainText(); // follows a save error: what to do, and the question
QString DlIncompleteText();
QString DlAbandonedText();
