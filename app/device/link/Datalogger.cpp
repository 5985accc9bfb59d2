/*
 * Carries datalogger data between the instrument and the disk: the line of object numbers kept in
 * a text file, the recording interval and the read-out itself. ReadDlBlocks sends the requests
 * through a caller's function, while FileDlBlock stores the replies and sets the end flag that
 * stops the loop, so both must work on the same flag. The collected blocks then go to WriteDlFile
 * with the parameters from MakeDlToFileParams.
 */
#include "Datalogger.h"

#include "ZelToolHead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

const char *const SDlEmpty = "The Datalogger is Empty!";

// Each number is followed by a comma, the last one and 255 entries included: 3, 7, 255 gives
// "3,7,255,".
QString LoggerObjectLine(const TLoggerObjects &objects)
{
    QString line;
    for (quint8 object : objects)
        line += QString::number(object) + QLatin1Char(',');
    return line;
}

namespace {

// A decimal integer with optional leading blanks and sign, nothing else; 255 otherwise.
quint8 loggerObjectValue(const char *token)
{
    const char *p = token;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '\0')
        return 255;
    int value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 255;
        value = value * 10 + (*p - '0'); // at most 4 characters: no overflow
    }
    // Only the low byte is kept: -1 gives 255 and 300 gives 44.
    return quint8((negative ? -value : value) & 0xFF);
}

} // namespace

TLoggerObjects ParseLoggerObjectLine(const QString &text)
{
    TLoggerObjects objects;
    objects.fill(255);
    // Characters outside Latin-1 become '?', which no number contains.
    QByteArray rest = text.left(255).toLatin1();
    // A writable copy with its terminating zero: the loop below ends only once SubStr has changed
    // the text so that it starts with a zero.
    std::vector<char> src(rest.constData(), rest.constData() + rest.size() + 1);
    char token[5] = {};
    int n = 0;
    while (src[0] != '\0') {
        SubStr(src.data(), token, ',', 4);
        const quint8 value = loggerObjectValue(token);
        if (n < LoggerObjectCount)
            objects[size_t(n)] = value;
        // Counts on past the array, so surplus numbers are consumed and dropped; entries without a
        // number keep 255.
        ++n;
    }
    return objects;
}

bool ReadLoggerObjectFile(const QString &path, QString &line, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QByteArray first = file.readLine(1 << 16);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read file %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    line = QString::fromUtf8(first);
    return true;
}

bool WriteLoggerObjectFile(const QString &path, const QString &text, QString &error)
{
    // Through a temporary file: a failed write leaves the old file as it was.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8() + "\r\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

TRecInterval SplitRecInterval(int seconds)
{
    TRecInterval interval;
    interval.Minutes = std::clamp(seconds / 60, 0, 60);
    // Uses the clamped minutes: 150 s gives 2 min 30 s, but 3725 s gives 60 min and, from the
    // remaining 125, 59 s.
    interval.Seconds = std::clamp(seconds - interval.Minutes * 60, 0, 59);
    return interval;
}

// Block numbers count from 1 and may extend the array by one at most, so no gaps arise: with 3
// blocks stored, number 4 is appended, 2 replaces the earlier block and 5 gets NoSlot. An empty
// reply is the end mark and stores nothing.
TDlFiled FileDlBlock(TFrameArray &DlData, bool &DlEnd, const TFrameRec &reply)
{
    const int dlc = recordDlc(reply);
    if (dlc == 0) {
        DlEnd = true;
        return TDlFiled::End;
    }
    const int number = dlc >= 2 ? reply.Data[0] | reply.Data[1] << 8 : 0;
    if (number < 1 || number - 1 > DlData.size())
        return TDlFiled::NoSlot;
    if (number - 1 == DlData.size())
        DlData.resize(number);
    DlData[number - 1] = reply;
    return TDlFiled::Block;
}

bool DlMemoryEmpty(const TFrameArray &DlData)
{
    for (int i = 0; i < DlData.size(); ++i) {
        if (recordDlc(DlData[i]) != 0)
            return false;
    }
    return true;
}

// DlEnd is a reference because it changes while execute runs. It is not cleared here, so a flag
// left true ends the read after the first request.
TDlReadOutcome ReadDlBlocks(const bool &DlEnd, const std::function<int(TFrameRec &)> &execute,
    const std::function<void()> &advance)
{
    TFrameRec request {};
    ReadObj21(&request, 'S');
    if (execute(request) == 255)
        return TDlReadOutcome::Abandoned;
    for (int asked = 1; !DlEnd; ++asked) {
        // The count includes the opening request. An end mark in the last permitted reply still
        // gives Complete, because the loop condition is tested first.
        if (asked >= DlMaxBlocks)
            return TDlReadOutcome::Incomplete;
        if (advance)
            advance();
        request = TFrameRec {};
        ReadObj21(&request, 'N');
        if (execute(request) == 255)
            return TDlReadOutcome::Abandoned;
    }
    return TDlReadOutcome::Complete;
}

// DeviceInfo, UserName, Sensors and LimitSets point into the arguments, which must stay alive and
// unresized while the result is used.
TDlToFileParams MakeDlToFileParams(const TFrameRec &deviceInfo, const QByteArray &userName,
    const TFrameArray &sensors, const TFrameArray &limitSets)
{
    TDlToFileParams params {};
    params.DeviceInfo = deviceInfo.Data;
    params.UserName = userName.constData(); // a QByteArray is always zero-terminated
    std::memcpy(&params.Serial, deviceInfo.Data + 7, 4);
    std::memcpy(&params.Version, deviceInfo.Data + 5, 2);
    params.Language = deviceInfo.Data[15] & 0x0F;
    params.Sensors = sensors.data();
    params.LimitSets = limitSets.data();
    return params;
}

QString DlReadOutFolder()
{
    // Where the driver writes its read-outs; it creates the folder itself.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/KestrovaII/Read-outs");
}

TDlFileResult WriteDlFile(const TDlToFileParams &params, const TFrameArray &blocks)
{
    char name[DlToFileNameSize] = {};
    // Cleared first and read straight after the call, so that a leftover value from earlier calls
    // is not reported as the driver's reason.
    errno = 0;
    DlToFile(&params, blocks.data(), name);
    const int error = errno;
    const QByteArray path(name, qsizetype(strnlen(name, sizeof(name))));
    TDlFileResult result;
    if (path.isEmpty()) {
        result.Error = QStringLiteral("The read-out could not be saved in the folder %1: %2.")
                           .arg(QDir::toNativeSeparators(DlReadOutFolder()),
                               error != 0 ? qt_error_string(error)
                                          : QStringLiteral("the driver gave no reason"));
        return result;
    }
    const QString file = QFile::decodeName(path);
    if (!QFileInfo(file).isFile()) {
        result.Error = QStringLiteral("The read-out file %1 cannot be found.")
                           .arg(QDir::toNativeSeparators(file));
        return result;
    }
    result.Path = file;
    return result;
}

QString DlSaveAgainText()
{
    return QStringLiteral("\r\rFree some room on the disk or make the folder writable, then "
                          "choose Yes to save the read-out again. No leaves it unsaved; the "
                          "instrument's memory is not cleared.");
}

QString DlDroppedText(int dropped)
{
    return QStringLiteral("%1 datalogger block(s) without a valid block number were left out.")
        .arg(dropped);
}

// The number is the request limit of ReadDlBlocks, whose Incomplete outcome this text describes.
QString DlIncompleteText()
{
    return QStringLiteral("The datalogger did not end after %1 blocks: the read-out is "
                          "incomplete and holds these blocks only.")
        .arg(DlMaxBlocks);
}

QString DlAbandonedText()
{
    return QStringLiteral("The datalogger read-out was cancelled: no file was written.");
}
