// Text export of the table (TDevice::ExportText) and the proposed path of a new data file.
//
// The export writes exactly the texts of GetHeaderCell and GetCell, but walks the table
// session by session instead of asking cell by cell: the value sets of a session are looked up
// once, a value is found by walking along the ascending times instead of searching for each
// row, and number and time texts take the fast forms of TableText.
#include "DevdatExport.h"

#include "Devdat.h"
#include "TableText.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QFile>

#include <array>
#include <charconv>
#include <cstring>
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
        ascending = true;
        for (int i = 1; i < count; ++i) {
            if (data[i - 1].GetTime() >= data[i].GetTime()) {
                ascending = false;
                break;
            }
        }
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
    const bool timeColumn = first && first->GetKind() == KindTime;
    const bool withDate = ShowDate;
    const QByteArray point = decimalPoint();
    // A number and its separator per cell, and the line end.
    const qsizetype rowRoom = qsizetype(qMax(columns, 1)) * (FixedRoom + point.size() + 1) + 2;
    TimeTexts times;

    std::array<QByteArray, 32> eventTexts;
    for (int bits = 0; bits < 32; ++bits)
        appendWordsText(eventTexts[size_t(bits)], KindEvent, bits, GetLanguage());
    QByteArray signalOn, signalOff;
    appendWordsText(signalOn, KindSignal, 0x20, GetLanguage());
    appendWordsText(signalOff, KindSignal, 0, GetLanguage());

    std::vector<ExportColumn> valueColumns(size_t(qMax(columns, 1)));
    for (int col = 1; col < columns; ++col) {
        ExportColumn &c = valueColumns[size_t(col)];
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

    for (int s = 0; s < m_sessions.Count(); ++s) {
        const TDlSession &session = *m_sessions.Object(s);
        if (!session.GetSelected())
            continue;

        // The session's header row.
        if (timeColumn)
            out.put(toCp1252(session.GetStartText(withDate)));
        if (columns > 0)
            out.put(Separator);
        for (int col = 1; col < columns; ++col) {
            const ExportColumn &c = valueColumns[size_t(col)];
            if (c.channel && c.kind == KindPlace)
                out.put(session.GetPlace());
            out.put(Separator);
        }
        out.endLine();

        const TSessionDat *rows = first ? first->FindSession(session.GetNumber()) : nullptr;
        if (!rows)
            continue;
        for (int col = 1; col < columns; ++col)
            valueColumns[size_t(col)].startSession(session.GetNumber());

        const TValueList &keys = rows->Values;
        const int rowCount = keys.Count();
        for (int r = 0; r < rowCount; ++r) {
            const qint32 key = keys[r].GetInteger();
            if (timeColumn) {
                const QByteArrayView date = withDate ? times.date(key) : QByteArrayView();
                const QByteArrayView time = times.time(key);
                char *p = out.room(date.size() + time.size() + 1);
                if (withDate) {
                    std::memcpy(p, date.data(), size_t(date.size()));
                    p += date.size();
                    *p++ = ' ';
                }
                std::memcpy(p, time.data(), size_t(time.size()));
                out.commit(p + time.size());
            } else {
                char *p = out.room(16);
                out.commit(std::to_chars(p, p + 16, key).ptr);
            }
            out.put(Separator);

            // Numbers are written straight into the buffer: room for every cell of the row is
            // made once; a text (of any length) makes its own.
            char *p = out.room(rowRoom);
            for (int col = 1; col < columns; ++col) {
                ExportColumn &c = valueColumns[size_t(col)];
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
                                text = eventTexts[size_t(value->GetInteger() & 31)];
                            else if (c.kind == KindSignal)
                                text = (value->GetInteger() & 0x20) ? signalOn : signalOff;
                        }
                        if (!text.isEmpty()) {
                            out.commit(p);
                            out.put(text);
                            p = out.room(rowRoom);
                        }
                    }
                }
                *p++ = Separator;
            }
            out.commit(p);
            out.endLine();
        }
    }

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
