// Text export of the table (TDevice::ExportText) and the proposed path of a new data file.
//
// The export writes exactly the texts of GetHeaderCell and GetCell, but walks the table
// session by session instead of asking cell by cell: the value sets of a session are looked up
// once, a value is found by walking along the ascending times instead of searching for each
// row, and number and time texts take the fast forms of TableText. A large table is written
// in pieces of rows by a few threads (ThreadWork) while this one hands the finished pieces to
// the file in their order; the rows only read the device.
#include "DevdatExport.h"

#include "Devdat.h"
#include "TableText.h"
#include "ThreadWork.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

using namespace tabletext;

namespace {

// Whole lines are handed to the file in blocks of about this size.
constexpr qsizetype FlushSize = qsizetype(1) << 20;

class ExportBuffer
{
public:
    ExportBuffer(QFile &file, const QString &fileName)
        : m_file(file)
        , m_fileName(fileName)
        , m_data(size_t(FlushSize) * 2)
    {
        m_p = m_data.data();
        m_end = m_p + m_data.size();
    }

    // Room for n more bytes at the returned position; commit() what was written.
    char *room(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
        return m_p;
    }
    void commit(char *end) { m_p = end; }

    void put(const char *s, qsizetype n)
    {
        if (n == 0)
            return;
        std::memcpy(room(n), s, size_t(n));
        m_p += n;
    }
    void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }
    void put(char c)
    {
        *room(1) = c;
        ++m_p;
    }

    void endLine()
    {
        put("\r\n", 2);
        if (m_p - m_data.data() >= FlushSize)
            flush();
    }

    // A block of whole lines: a large one goes to the file as it is.
    void putBlock(const char *s, qsizetype n)
    {
        if (n < (qsizetype(1) << 16)) {
            put(s, n);
            if (m_p - m_data.data() >= FlushSize)
                flush();
            return;
        }
        flush();
        if (m_file.write(s, n) != n)
            throw EDevdatError(EDevdatError::WriteFile, m_fileName);
    }

    void flush()
    {
        const qsizetype size = m_p - m_data.data();
        if (size > 0 && m_file.write(m_data.data(), size) != size)
            throw EDevdatError(EDevdatError::WriteFile, m_fileName);
        m_p = m_data.data();
    }

private:
    // A line longer than the buffer (long texts) makes it bigger; lines are never split
    // between two writes by the buffer.
    void grow(qsizetype n)
    {
        const qsizetype used = m_p - m_data.data();
        m_data.resize(size_t(used + n + FlushSize));
        m_p = m_data.data() + used;
        m_end = m_data.data() + m_data.size();
    }

    QFile &m_file;
    const QString &m_fileName;
    std::vector<char> m_data;
    char *m_p = nullptr;
    char *m_end = nullptr;
};

// One value column of the export, for the session being written.
struct ExportColumn
{
    const TDLSpHead *channel = nullptr; // null: the column shows nothing
    int kind = 0;
    bool scaled = false;
    double factor = 1.0;
    double offset = 0.0;
    int decimals = 0;
    bool emptyTexts = false; // a place column while the place stands in the header row only

    FixedColumn numbers;

    const TValueList *values = nullptr;
    const TDLValue *data = nullptr; // the values in their order, `count` of them
    int count = 0;
    bool ascending = false; // strictly ascending times
    int next = 0;

    void startSession(qint32 sessionNo)
    {
        values = nullptr;
        data = nullptr;
        count = 0;
        next = 0;
        ascending = true; // no values: the cursor finds none
        if (!channel)
            return;
        const TSessionDat *session = channel->FindSession(sessionNo);
        if (!session)
            return;
        values = &session->Values;
        count = values->Count();
        data = count > 0 ? &(*values)[0] : nullptr;
        for (int i = 1; i < count; ++i) {
            if (data[i - 1].GetTime() >= data[i].GetTime()) {
                ascending = false;
                break;
            }
        }
    }

    // Places the cursor for rows from that time on.
    void seek(qint32 time)
    {
        next = 0;
        if (ascending && count > 0)
            values->FindTime(time, next);
    }

    // The value at exactly that time, as TValueList::ValueAt finds it. In a list of strictly
    // ascending times that is the one value of that time, so a cursor that follows the rows
    // finds it without a search.
    const TDLValue *valueAt(qint32 time)
    {
        // The usual row: the next value is the one.
        if (ascending && next < count && data[next].GetTime() == time)
            return &data[next++];
        if (!ascending)
            return values ? values->ValueAt(time) : nullptr;
        if (next > 0 && data[next - 1].GetTime() >= time) {
            // The rows went back in time (channel 0 out of order): search again.
            values->FindTime(time, next);
        }
        while (next < count && data[next].GetTime() < time)
            ++next;
        return next < count && data[next].GetTime() == time ? &data[next++] : nullptr;
    }
};

// Rows per piece: about half a megabyte of text, written to the file in one go.
constexpr int PieceRows = 8192;

// Lines of text in memory: room is made before writing, commit() takes what was written.
class LineBuffer
{
public:
    char *room(qsizetype n)
    {
        if (qsizetype(m_data.size()) - m_used < n)
            m_data.resize(std::max(m_data.size() * 2, size_t(m_used + n + (qsizetype(1) << 16))));
        return m_data.data() + m_used;
    }
    void commit(char *end) { m_used = end - m_data.data(); }
    void put(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            commit(std::copy(bytes.begin(), bytes.end(), room(bytes.size())));
    }
    void clear() { m_used = 0; }
    const char *data() const { return m_data.data(); }
    qsizetype size() const { return m_used; }

private:
    std::vector<char> m_data;
    qsizetype m_used = 0;
};

// One selected session: its header row and the rows of its values.
struct SessionPart
{
    QByteArray headLine;
    qint32 number = 0;
    const TValueList *keys = nullptr; // channel 0's values, one per row; null: no rows
    // Each placed on this session by the first row that needs it. Threads that start together
    // take the columns in different orders, so that they place different ones at once.
    std::vector<ExportColumn> columns;
    std::unique_ptr<std::once_flag[]> placed;

    void place(size_t firstColumn)
    {
        const size_t n = columns.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t col = (firstColumn + i) % n;
            if (col > 0)
                std::call_once(placed[col], [&] { columns[col].startSession(number); });
        }
    }
};

// What every row needs, the same for all and only read while rows are written.
struct RowFormat
{
    char separator = ';';
    bool timeColumn = false;
    bool withDate = false;
    qsizetype rowRoom = 0; // a number and its separator per cell, and the line end
    std::vector<ExportColumn> valueColumns; // by column; not yet placed on a session
    std::array<QByteArray, 32> eventTexts;
    QByteArray signalOn;
    QByteArray signalOff;
};

// Rows first .. end - 1 of the session, as lines. Any thread may write rows; `times` is its
// own.
void writeRows(const RowFormat &format, SessionPart &part, int first, int end, TimeTexts &times,
    LineBuffer &out)
{
    const TValueList &keys = *part.keys;
    part.place(size_t(first / PieceRows));
    std::vector<ExportColumn> columns = part.columns;
    for (ExportColumn &c : columns)
        c.seek(keys[first].GetInteger());
    const char separator = format.separator;

    for (int r = first; r < end; ++r) {
        const qint32 key = keys[r].GetInteger();
        if (format.timeColumn) {
            const QByteArrayView date = format.withDate ? times.date(key) : QByteArrayView();
            const QByteArrayView time = times.time(key);
            char *p = out.room(date.size() + time.size() + 2);
            if (format.withDate) {
                p = std::copy(date.begin(), date.end(), p);
                *p++ = ' ';
            }
            p = std::copy(time.begin(), time.end(), p);
            *p++ = separator;
            out.commit(p);
        } else {
            char *p = out.room(16);
            p = std::to_chars(p, p + 15, key).ptr;
            *p++ = separator;
            out.commit(p);
        }

        // Numbers are written straight into the buffer: room for every cell of the row is made
        // once; a text (of any length) makes its own.
        char *p = out.room(format.rowRoom);
        for (size_t col = 1; col < columns.size(); ++col) {
            ExportColumn &c = columns[col];
            if (const TDLValue *value = c.valueAt(key)) {
                if (value->GetValueType() == ValueFloat) {
                    const double v = c.scaled ? ScalVal(value->GetFloat(), c.factor, c.offset)
                                              : value->GetFloat();
                    p = c.numbers.write(p, v);
                } else {
                    QByteArrayView text;
                    if (value->GetValueType() == ValueText) {
                        if (!c.emptyTexts)
                            text = trimmedText(value->GetText());
                    } else if (value->GetValueType() == ValueInteger) {
                        if (c.kind == KindEvent)
                            text = format.eventTexts[size_t(value->GetInteger() & 31)];
                        else if (c.kind == KindSignal)
                            text
                                = (value->GetInteger() & 0x20) ? format.signalOn : format.signalOff;
                    }
                    if (!text.isEmpty()) {
                        out.commit(p);
                        out.put(text);
                        p = out.room(format.rowRoom);
                    }
                }
            }
            *p++ = separator;
        }
        *p++ = '\r';
        *p++ = '\n';
        out.commit(p);
    }
}

// Rows of a session written as one block of text, by any thread; a piece without rows stands
// for the header line of a session without any.
struct Piece
{
    SessionPart *part = nullptr;
    int first = 0;
    int end = 0;
};

// Threads that write rows: this one, which also writes the file, and up to four more, so that
// the rest of the machine keeps its own.
constexpr int MaxExportThreads = 5;
// Pieces ahead of the file per thread: memory stays bounded whatever the size of the table.
constexpr int PiecesAheadPerThread = 4;

} // namespace

void TDevice::ExportText(const QString &FileName, char Separator)
{
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EDevdatError(EDevdatError::CreateFile, FileName);
    ExportBuffer out(file, FileName);

    CountRows();
    const int columns = GetChannelCount();
    const int headerRows = HeaderRowCount();

    QByteArray text;
    for (int line = 0; line < headerRows; ++line) {
        for (int col = 0; col < columns; ++col) {
            int style = 0;
            int color = 0;
            text.clear();
            GetHeaderCell(col, line - headerRows + 3, style, color, text);
            out.put(text);
            out.put(Separator);
        }
        out.endLine();
    }

    const TDLSpHead *first = columns > 0 ? m_channels[0] : nullptr;
    const QByteArray point = decimalPoint();
    RowFormat format;
    format.separator = Separator;
    format.timeColumn = first && first->GetKind() == KindTime;
    format.withDate = ShowDate;
    format.rowRoom = qsizetype(qMax(columns, 1)) * (FixedRoom + point.size() + 1) + 2;
    for (int bits = 0; bits < 32; ++bits)
        appendWordsText(format.eventTexts[size_t(bits)], KindEvent, bits, GetLanguage());
    appendWordsText(format.signalOn, KindSignal, 0x20, GetLanguage());
    appendWordsText(format.signalOff, KindSignal, 0, GetLanguage());

    format.valueColumns.resize(size_t(qMax(columns, 1)));
    for (int col = 1; col < columns; ++col) {
        ExportColumn &c = format.valueColumns[size_t(col)];
        c.channel = GetChannelAt(col);
        if (!c.channel)
            continue;
        c.kind = c.channel->GetKind();
        c.scaled = c.channel->IsScaled();
        c.factor = c.channel->GetScaleFactor();
        c.offset = c.channel->GetScaleOffset();
        c.decimals = c.scaled ? c.channel->GetScaleDecimals() : c.channel->GetDecimals();
        c.emptyTexts = c.kind == KindPlace && PlaceHead;
        c.numbers = FixedColumn(c.decimals, point);
    }

    // Every selected session: its header line, then its rows in pieces.
    std::deque<SessionPart> parts;
    std::vector<Piece> pieces;
    for (int s = 0; s < m_sessions.Count(); ++s) {
        const TDlSession &session = *m_sessions.Object(s);
        if (!session.GetSelected())
            continue;
        SessionPart &part = parts.emplace_back();
        part.number = session.GetNumber();

        // The session's header row.
        if (format.timeColumn)
            part.headLine += toCp1252(session.GetStartText(format.withDate));
        if (columns > 0)
            part.headLine += Separator;
        for (int col = 1; col < columns; ++col) {
            const ExportColumn &c = format.valueColumns[size_t(col)];
            if (c.channel && c.kind == KindPlace)
                part.headLine += session.GetPlace();
            part.headLine += Separator;
        }
        part.headLine += "\r\n";

        const TSessionDat *rows = first ? first->FindSession(session.GetNumber()) : nullptr;
        if (!rows || rows->Values.Count() == 0) {
            pieces.push_back({ &part, 0, 0 });
            continue;
        }
        part.keys = &rows->Values;
        part.columns = format.valueColumns;
        part.placed = std::make_unique<std::once_flag[]>(part.columns.size());
        const int rowCount = part.keys->Count();
        for (int r = 0; r < rowCount; r += PieceRows)
            pieces.push_back({ &part, r, std::min(r + PieceRows, rowCount) });
    }

    // Rows are written on several threads, the file only by this one, in the pieces' order.
    const int threads = std::min(threadwork::threadLimit(), MaxExportThreads);
    const qsizetype ahead = qsizetype(threads) * PiecesAheadPerThread;
    std::vector<TimeTexts> times(
        static_cast<size_t>(threads)); // the locale's texts, made once per thread
    std::vector<LineBuffer> texts(static_cast<size_t>(ahead)); // piece i in texts[i % ahead]
    threadwork::forEachPieceInOrder(
        qsizetype(pieces.size()),
        [&](qsizetype i, int worker) {
            const Piece &piece = pieces[size_t(i)];
            LineBuffer &text = texts[size_t(i % ahead)];
            text.clear();
            if (piece.first < piece.end)
                writeRows(format, *piece.part, piece.first, piece.end, times[size_t(worker)], text);
        },
        [&](qsizetype i) {
            const Piece &piece = pieces[size_t(i)];
            if (piece.first == 0)
                out.put(piece.part->headLine);
            const LineBuffer &text = texts[size_t(i % ahead)];
            out.putBlock(text.data(), text.size());
        },
        ahead, threads);

    out.flush();
    if (!file.flush())
        throw EDevdatError(EDevdatError::WriteFile, FileName);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw EDevdatError(EDevdatError::WriteFile, FileName);
}

void BuildDataPath(const QString &DataDir, const QString &User, const QString &Serial,
    QString &Path, int ExtDatDir, int ExtDatName, const QDate &Today)
{
    QString p = DataDir;
    if (ExtDatDir == 1)
        p += QLatin1Char('/') + Serial;
    else if (ExtDatDir == 2)
        p += QLatin1Char('/') + Today.toString(QStringLiteral("yyyy-MM"));
    p += QLatin1Char('/');
    if (ExtDatName == 1)
        p += Serial;
    else if (ExtDatName == 2)
        p += User;
    else if (ExtDatName == 3)
        p += Today.toString(QStringLiteral("yyyy-MM-dd"));

    QString collapsed;
    collapsed.reserve(p.size());
    for (const QChar c : std::as_const(p)) {
        if (c == QLatin1Char('/') && collapsed.endsWith(QLatin1Char('/')))
            continue;
        collapsed += c;
    }
    if (collapsed.size() > 250)
        collapsed.truncate(250);
    collapsed.replace(QLatin1Char(';'), QLatin1Char('_'));
    Path = collapsed;
}
