// The table services of TDevice: the logged data as one table of cells, its column order and
// widths, scaling, aliases, and the session and sensor lines of the dialogs.
#include "Devdat.h"

#include "TableText.h"
#include "Tools.h"
#include "ZelToolHead.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace tabletext {

// The highest set bit of the low four decides: status 0x0A has bits 8 and 2 set and gives 4.
// Higher bits are masked off, so 0x10 gives 0.
int statusLevel(int Status)
{
    const int s = Status & 15;
    if (s & 8)
        return 4;
    if (s & 4)
        return 3;
    if (s & 2)
        return 2;
    if (s & 1)
        return 1;
    return 0;
}

// The result is a view into `text`, not a copy, so the byte array must outlive it and stay
// unchanged while the view is used.
QByteArrayView trimmedText(const QByteArray &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // stripped as if they were blanks.
    while (from < to && static_cast<unsigned char>(text[from]) <= 0x20)
        ++from;
    // In a text of blanks alone, `from` has already reached the end. The test against `from` then
    // stops this loop at once and the view is empty.
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= 0x20)
        --to;
    return QByteArrayView(text).sliced(from, to - from);
}

// Appends to `out` without clearing it. A signal gives one of two words by bit 0x20. An event
// gives one word per set bit, lowest first and with no separator added here, so 0x05 appends words
// 0 and 2. Other kinds append nothing.
void appendWordsText(QByteArray &out, int kind, qint32 value, int deviceLanguage)
{
    // Every language but 0 takes row 1, which keeps the index into EventWords at 0 or 1 for
    // whatever number the device holds.
    const int row = deviceLanguage == 0 ? 0 : 1;
    if (kind == KindSignal) {
        if (value & 0x20)
            out += row == 0 ? "Ein" : "On";
        else
            out += row == 0 ? "Aus" : "Off";
    } else if (kind == KindEvent) {
        for (int bit = 0; bit <= 4; ++bit) {
            if (value & (1 << bit))
                out += EventWords[row][bit];
        }
    }
}

// The 8-bit text of a value, appended to `out`. valueText makes the same choices for the screen,
// so a change to scaling, places or words here has to be repeated there.
void appendValueText(QByteArray &out, const TDevice &device, const TDLSpHead &channel,
    const TDLValue &value, const QByteArray &point)
{
    switch (value.GetValueType()) {
    case ValueFloat:
        if (channel.IsScaled())
            appendFixed(out,
                ScalVal(value.GetFloat(), channel.GetScaleFactor(), channel.GetScaleOffset()),
                channel.GetScaleDecimals(), point);
        else
            appendFixed(out, value.GetFloat(), channel.GetDecimals(), point);
        break;
    case ValueText:
        // With PlaceHead set the place column stays blank in the data rows. locateCell still
        // supplies the session's place in the header row.
        if (channel.GetKind() == KindPlace && device.PlaceHead)
            break;
        out += trimmedText(value.GetText());
        break;
    case ValueInteger:
        // An integer shows as words only. For a kind other than signal or event the cell stays
        // empty, although GetValue still reports the number.
        appendWordsText(out, channel.GetKind(), value.GetInteger(), device.GetLanguage());
        break;
    default:
        break;
    }
}

} // namespace tabletext

using namespace tabletext;

namespace {

// Accepts a null channel, so the result of GetChannelAt can be passed on unchecked. The pointer
// refers to data inside the session's entry and is not the caller's to delete.
const TValueList *sessionValues(const TDLSpHead *channel, qint32 SessionNo)
{
    if (!channel)
        return nullptr;
    const TSessionDat *data = channel->FindSession(SessionNo);
    return data ? &data->Values : nullptr;
}

// Value Index (1-based) of channel 0 in the session: the value whose integer is the row key.
const TDLValue *rowValue(const TDevice &device, qint32 SessionNo, int Index)
{
    if (device.Channels().Count() == 0)
        return nullptr;
    // Channel 0 is taken by its index in the list, not through GetChannelAt. Both agree because
    // MoveColumn refuses column 0 and ResetColumnOrder gives it position 0.
    const TValueList *values = sessionValues(device.Channels()[0], SessionNo);
    if (!values || Index < 1 || Index > values->Count())
        return nullptr;
    // Index counts from 1 and the list from 0. The range test above has already turned away 0 and
    // anything past the end.
    return &(*values)[Index - 1];
}

// Where the text of a cell comes from, found once for the 8-bit text of the export and for the
// screen's text alike.
struct CellSource
{
    enum What {
        Nothing, // an empty cell
        StartTime, // the session's start, in column 0 of its header row
        Place, // the session's place, in the place column of its header row
        Time, // the row key as a time, in column 0
        Index, // the row key as a number, in column 0
        Value, // a value of the column's channel
    };
    What what = Nothing;
    // Set by locateCell only. A cell found by locateValue alone, as in GetValueText, leaves it
    // null.
    const TDlSession *session = nullptr;
    const TDLSpHead *channel = nullptr; // Value
    const TDLValue *value = nullptr; // the row key (Time, Index) or the value (Value)

    // Dereferences `value` unchecked, so call it only after locateValue has set `what` to Time.
    double time() const { return SekToDateTime(value->GetInteger()); }
};

// Local row Index (1 and up) of the session numbered SessionNo in display column Col.
void locateValue(const TDevice &device, qint32 SessionNo, int Col, int Index, CellSource &cell)
{
    // The row's key from channel 0 comes first, since the other columns are found by key and not
    // by row number. If row 3 has the key 120, the column's channel is asked for its value at 120,
    // not for its third value.
    const TDLValue *key = rowValue(device, SessionNo, Index);
    if (!key)
        return;
    if (Col == 0) {
        cell.what
            = device.Channels()[0]->GetKind() == KindTime ? CellSource::Time : CellSource::Index;
        cell.value = key;
        return;
    }
    const TDLSpHead *channel = device.GetChannelAt(Col);
    const TValueList *values = sessionValues(channel, SessionNo);
    // A channel without data for this session or without a value at this key leaves `what` at
    // Nothing, which shows as an empty cell.
    cell.value = values ? values->ValueAt(key->GetInteger()) : nullptr;
    if (cell.value) {
        cell.what = CellSource::Value;
        cell.channel = channel;
    }
}

// A cell of the data rows, with its text style and alignment; false (and nothing changed) for a
// row outside the table.
bool locateCell(const TDevice &device, int Col, int Row, CellSource &cell, int &Level, char &Align)
{
    // LocateRow splits a table row into a session and a row within it. Local row 0 is the
    // session's header row, and rows from 1 up go to locateValue as its 1-based Index.
    int sessionIndex = 0;
    qint32 localRow = 0;
    if (!device.LocateRow(Row, sessionIndex, localRow))
        return false;
    cell.session = device.Session(sessionIndex);
    if (localRow == 0) {
        // The header row keeps this style and centring across its whole width, including the
        // columns that stay empty.
        Level = 6;
        Align = 'C';
        if (Col == 0) {
            if (device.Channels().Count() > 0 && device.Channels()[0]->GetKind() == KindTime)
                cell.what = CellSource::StartTime;
        } else {
            const TDLSpHead *channel = device.GetChannelAt(Col);
            if (channel && channel->GetKind() == KindPlace)
                cell.what = CellSource::Place;
        }
        return true;
    }
    locateValue(device, cell.session->GetNumber(), Col, localRow, cell);
    Level = 0;
    Align = 'N';
    // Both cases guarantee a non-null cell.value, which the status lookup needs. A row number
    // (Index) and an empty cell keep level 0.
    if (cell.what == CellSource::Time || cell.what == CellSource::Value) {
        Level = statusLevel(cell.value->GetStatus());
        if (cell.value->GetValueType() == ValueText)
            Align = 'C';
    }
    return true;
}

// The screen's text of a value (column 1 and up), from the locale's own routines.
QString valueText(const TDevice &device, const TDLSpHead &channel, const TDLValue &value)
{
    switch (value.GetValueType()) {
    case ValueFloat:
        if (channel.IsScaled())
            return fixedText(
                ScalVal(value.GetFloat(), channel.GetScaleFactor(), channel.GetScaleOffset()),
                channel.GetScaleDecimals());
        return fixedText(value.GetFloat(), channel.GetDecimals());
    case ValueText:
        if (channel.GetKind() == KindPlace && device.PlaceHead)
            return {};
        return fromCp1252(trimmedText(value.GetText()));
    case ValueInteger: {
        QByteArray words;
        // Takes the words from the same routine as the export, so screen and file can't show
        // different ones.
        appendWordsText(words, channel.GetKind(), value.GetInteger(), device.GetLanguage());
        return QString::fromLatin1(words);
    }
    default:
        return {};
    }
}

// Reads a number as the user's locale writes it, with blanks around it allowed. Anything else
// throws NotAFloat with the text, so the caller never receives a substitute value.
double parseNumber(const QString &text)
{
    QLocale locale;
    // Otherwise a thousands separator would pass unnoticed: where the point groups digits, "1.000"
    // would be read as 1000 instead of being refused.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    // QLocale accepts "inf" and "nan" as numbers, so `ok` alone is not enough to keep them out of
    // the scaling.
    if (!ok || !std::isfinite(value))
        throw EDevdatError(EDevdatError::NotAFloat, text);
    return value;
}

} // namespace

// ---- Counting and lookup ------------------------------------------------------------------

int TDevice::GetChannelCount() const
{
    return m_channels.Count();
}

// Counts the channels of type 1, starting at 1 because channel 0 holds the row keys and not
// measured values.
int TDevice::GetValueChannelCount() const
{
    int count = 0;
    for (int i = 1; i < m_channels.Count(); ++i) {
        if (m_channels[i]->GetChannelType() == 1)
            ++count;
    }
    return count;
}

// A single alias on any channel adds the third header row for the whole table, the one
// GetHeaderCell fills for Kind 0.
int TDevice::HeaderRowCount() const
{
    for (int i = 0; i < m_channels.Count(); ++i) {
        if (!m_channels[i]->GetAlias().isEmpty())
            return 3;
    }
    return 2;
}

// Maps a display column to its channel. The position stored in m_channels[Col] is not that
// channel's own place but the index of the channel shown at Col. With positions 0, 3, 1, 2, column
// 1 shows m_channels[3].
TDLSpHead *TDevice::GetChannelAt(int Col) const
{
    const int count = m_channels.Count();
    if (Col < 0 || Col >= count)
        return nullptr;
    const int index = m_channels[Col]->GetPosition();
    // The position is used as an index, so a value that doesn't fit the channel count yields null
    // here instead of reading past the list.
    if (index < 0 || index >= count)
        return nullptr;
    return m_channels[index];
}

TDLSpHead *TDevice::GetChannel(int Col) const
{
    return GetChannelAt(Col);
}

// ---- Cells --------------------------------------------------------------------------------

void TDevice::GetCell(int Col, int Row, int &Level, char &Align, QByteArray &Text) const
{
    // For a row outside the table Text is empty and Level 0, while Align keeps what the caller put
    // in it.
    Text.clear();
    Level = 0;
    CellSource cell;
    if (!locateCell(*this, Col, Row, cell, Level, Align))
        return;
    switch (cell.what) {
    case CellSource::StartTime:
        Text = toCp1252(cell.session->GetStartText(ShowDate));
        break;
    case CellSource::Place:
        Text = cell.session->GetPlace();
        break;
    case CellSource::Time:
        Text = toCp1252(ShowDate ? dateTimeText(cell.time()) : timeText(cell.time()));
        break;
    case CellSource::Index:
        Text = QByteArray::number(cell.value->GetInteger());
        break;
    case CellSource::Value:
        appendValueText(Text, *this, *cell.channel, *cell.value, decimalPoint());
        break;
    case CellSource::Nothing:
        break;
    }
}

// The screen's counterpart of GetCell. Both find the cell through locateCell, so they differ only
// in how the text is made; here the 8-bit place is converted to Unicode.
void TDevice::GetCellText(int Col, int Row, int &Level, char &Align, QString &Text) const
{
    Text.clear();
    Level = 0;
    CellSource cell;
    if (!locateCell(*this, Col, Row, cell, Level, Align))
        return;
    switch (cell.what) {
    case CellSource::StartTime:
        Text = cell.session->GetStartText(ShowDate);
        break;
    case CellSource::Place:
        Text = fromCp1252(cell.session->GetPlace());
        break;
    case CellSource::Time:
        Text = ShowDate ? dateTimeText(cell.time()) : timeText(cell.time());
        break;
    case CellSource::Index:
        Text = QString::number(cell.value->GetInteger());
        break;
    case CellSource::Value:
        Text = valueText(*this, *cell.channel, *cell.value);
        break;
    case CellSource::Nothing:
        break;
    }
}

void TDevice::GetValueText(
    qint32 SessionNo, int Col, int Index, QByteArray &Text, int &ValueType, int &Status) const
{
    // Addresses a value by session number and 1-based index, so header rows play no part and only
    // the results of locateValue can occur.
    Text.clear();
    ValueType = 0;
    Status = 0;
    CellSource cell;
    locateValue(*this, SessionNo, Col, Index, cell);
    switch (cell.what) {
    case CellSource::Time:
        Text = toCp1252(ShowDate ? dateTimeText(cell.time()) : timeText(cell.time()));
        break;
    case CellSource::Index:
        Text = QByteArray::number(cell.value->GetInteger());
        ValueType = ValueInteger;
        // Returns early so that a row number reports ValueInteger and status 0. A time goes on to
        // the end and reports the type and status stored with the key.
        return;
    case CellSource::Value:
        appendValueText(Text, *this, *cell.channel, *cell.value, decimalPoint());
        break;
    default:
        return;
    }
    ValueType = cell.value->GetValueType();
    Status = cell.value->GetStatus();
}

void TDevice::GetValue(qint32 SessionNo, int Col, int Index, double &Value, int &ValueType,
    int &Status, int &Decimals) const
{
    // Decimals is written only for float and integer values. For column 0, a missing value or a
    // text it keeps the caller's number, so set it before the call.
    const TDLValue *key = rowValue(*this, SessionNo, Index);
    if (!key) {
        Value = 0;
        ValueType = 0;
        Status = 0;
        return;
    }
    if (Col == 0) {
        // The key goes out as the stored integer, not converted to a date and time as the text
        // methods do.
        Value = key->GetInteger();
        ValueType = key->GetValueType();
        Status = key->GetStatus();
        return;
    }
    const TDLSpHead *channel = GetChannelAt(Col);
    const TValueList *values = sessionValues(channel, SessionNo);
    // The same lookup by key as in locateValue; the two must stay alike or numbers and texts of
    // one cell would come from different values.
    const TDLValue *value = values ? values->ValueAt(key->GetInteger()) : nullptr;
    if (!value) {
        Value = 0;
        ValueType = 0;
        Status = 0;
        return;
    }
    ValueType = value->GetValueType();
    Status = value->GetStatus();
    switch (value->GetValueType()) {
    case ValueFloat:
        if (channel->IsScaled()) {
            Value
                = ScalVal(value->GetFloat(), channel->GetScaleFactor(), channel->GetScaleOffset());
            Decimals = channel->GetScaleDecimals();
        } else {
            Value = value->GetFloat();
            Decimals = channel->GetDecimals();
        }
        break;
    case ValueInteger:
        // Autoscale counts integers as numbers: give it the number, not what the caller's
        // variable held before.
        Value = value->GetInteger();
        Decimals = 0;
        break;
    default:
        // A text has no number and gives 0. ValueType still tells it apart from a measured 0.
        Value = 0;
        break;
    }
}

void TDevice::GetCellValue(
    int Col, int Row, double &Value, int &Status, int &ValueType, int &Decimals) const
{
    int sessionIndex = 0;
    qint32 localRow = 0;
    // Outside the table none of the four results is written, unlike an empty header cell, which
    // zeroes them all.
    if (!LocateRow(Row, sessionIndex, localRow))
        return;
    const TDlSession &session = *m_sessions.Object(sessionIndex);
    if (localRow == 0) {
        // The header row stands for the session's first time in column 0 and for nothing
        // elsewhere.
        if (Col == 0 && rowValue(*this, session.GetNumber(), 1)) {
            // GetValue takes ValueType before Status, the reverse of this method's own order. Both
            // are int references, so a mix-up would compile without complaint.
            GetValue(session.GetNumber(), 0, 1, Value, ValueType, Status, Decimals);
            return;
        }
        Value = 0;
        Status = 0;
        ValueType = 0;
        Decimals = 0;
        return;
    }
    GetValue(session.GetNumber(), Col, localRow, Value, ValueType, Status, Decimals);
}

void TDevice::GetHeaderCell(int Col, int Kind, int &Style, int &ColorIndex, QByteArray &Text) const
{
    // Kind picks the line: 0 alias, 1 kind name, 2 unit. Any other Kind leaves Text alone, and a
    // column without a channel leaves ColorIndex alone.
    const TDLSpHead *channel = GetChannelAt(Col);
    if (!channel) {
        Text.clear();
        Style = 6;
        return;
    }
    switch (Kind) {
    case 0:
        Text = channel->GetAlias();
        break;
    case 1:
        Text = toCp1252(channel->GetKindName());
        break;
    case 2:
        Text = toCp1252(channel->GetUnitName());
        break;
    default:
        break;
    }
    // Style 7 sets scaled channels apart from the ordinary 6. An inactive channel gets colour 0
    // whatever index it holds.
    Style = channel->IsScaled() ? 7 : 6;
    ColorIndex = channel->Active ? channel->GetColorIndex() : 0;
}

// The same choices as GetHeaderCell for the screen. Only the alias needs converting, as the kind
// and unit names are Unicode already.
void TDevice::GetHeaderCellText(int Col, int Kind, int &Style, int &ColorIndex, QString &Text) const
{
    const TDLSpHead *channel = GetChannelAt(Col);
    if (!channel) {
        Text.clear();
        Style = 6;
        return;
    }
    switch (Kind) {
    case 0:
        Text = fromCp1252(channel->GetAlias());
        break;
    case 1:
        Text = channel->GetKindName();
        break;
    case 2:
        Text = channel->GetUnitName();
        break;
    default:
        break;
    }
    Style = channel->IsScaled() ? 7 : 6;
    ColorIndex = channel->Active ? channel->GetColorIndex() : 0;
}

// ---- Columns ------------------------------------------------------------------------------

void TDevice::ResetColumnOrder(IColumnWidths *Grid)
{
    const int count = m_channels.Count();
    // Widths belong to channels, so they are saved while GetChannelAt still reflects the old
    // order. If channel 3 stands in column 1 at width 80, it takes the 80 along, and the last loop
    // sets it on the column where channel 3 ends up.
    if (Grid) {
        for (int i = count - 1; i >= 0; --i) {
            TDLSpHead *channel = GetChannelAt(i);
            if (channel && i < Grid->ColCount())
                channel->SetWidth(Grid->ColWidth(i));
        }
    }
    // Every channel back in its own column. This must come before MoveColumn, which shifts
    // whatever positions it finds.
    for (int i = count - 1; i >= 0; --i)
        m_channels[i]->SetPosition(i);
    // PlaceFixed keeps the places directly beside the row keys, provided the place channel is the
    // last in the list.
    if (PlaceFixed && count > 1 && m_channels[count - 1]->GetKind() == KindPlace)
        MoveColumn(count - 1, 1);
    if (Grid) {
        for (int i = count - 1; i >= 0; --i) {
            const TDLSpHead *channel = GetChannelAt(i);
            if (channel && i < Grid->ColCount())
                Grid->SetColWidth(i, channel->GetWidth());
        }
    }
    Modified = true;
}

// Copies the grid's widths into the channels shown there. Modified is set only when a width really
// differs, so storing an untouched grid doesn't mark the data as changed.
void TDevice::StoreColumnWidths(const IColumnWidths *Grid)
{
    if (!Grid)
        return;
    bool changed = false;
    for (int i = m_channels.Count() - 1; i >= 0; --i) {
        TDLSpHead *channel = GetChannelAt(i);
        // The grid may have fewer columns than there are channels; those beyond it keep their
        // stored width.
        if (!channel || i >= Grid->ColCount())
            continue;
        const int width = Grid->ColWidth(i);
        if (width != channel->GetWidth()) {
            channel->SetWidth(width);
            changed = true;
        }
    }
    if (changed)
        Modified = true;
}

int TDevice::GetColumnWidth(int Col, int Default, bool Force) const
{
    // Column 0 has no stored width to offer and gives 0, as does a column outside the table.
    if (Col < 1 || Col >= m_channels.Count())
        return 0;
    const TDLSpHead *channel = GetChannelAt(Col);
    if (!channel)
        return 0;
    const int width = channel->GetWidth();
    // Default applies to the place column alone, when nothing is stored or the caller forces it.
    // Any other column returns its stored width, even 0.
    if (channel->GetKind() == KindPlace && (width == 0 || Force))
        return Default;
    return width;
}

void TDevice::MoveColumn(int FromCol, int ToCol)
{
    const int count = m_channels.Count();
    // Column 0 can be neither moved nor displaced, since locateValue and GetValue treat it as the
    // row key.
    if (FromCol < 1 || FromCol >= count || ToCol < 1 || ToCol >= count || FromCol == ToCol)
        return;
    // The first step of either loop overwrites this entry, so it is kept for the target column.
    const int saved = m_channels[FromCol]->GetPosition();
    // Rotates the positions between the two columns. From 0, 1, 2, 3, moving column 1 to 3 gives
    // 0, 2, 3, 1, and moving 3 to 1 gives 0, 3, 1, 2. Each loop starts at FromCol so that a
    // position is read before it is overwritten.
    if (ToCol > FromCol) {
        for (int i = FromCol; i < ToCol; ++i)
            m_channels[i]->SetPosition(m_channels[i + 1]->GetPosition());
    } else {
        for (int i = FromCol; i > ToCol; --i)
            m_channels[i]->SetPosition(m_channels[i - 1]->GetPosition());
    }
    m_channels[ToCol]->SetPosition(saved);
    Modified = true;
}

// ---- Scaling and aliases ------------------------------------------------------------------

bool TDevice::CanScale(int Col) const
{
    if (Col < 1 || Col >= m_channels.Count())
        return false;
    const TDLSpHead *channel = GetChannelAt(Col);
    if (!channel)
        return false;
    const int kind = channel->GetKind();
    // Signals and events show as words, and times and places aren't measured quantities, so a
    // factor and offset make sense only for the remaining kinds.
    return kind != KindEvent && kind != KindSignal && kind != KindTime && kind != KindPlace;
}

void TDevice::GetScaling(
    int Col, int &Decimals, int &UnitNo, QString &FactorText, QString &OffsetText) const
{
    // Without a channel at Col all four results keep the caller's values.
    const TDLSpHead *channel = GetChannelAt(Col);
    if (!channel)
        return;
    Decimals = channel->GetScaleDecimals();
    UnitNo = channel->GetScaleUnit();
    FactorText = generalText(channel->GetScaleFactor());
    OffsetText = generalText(channel->GetScaleOffset());
}

void TDevice::SetScaling(int Col, QByteArrayView Alias, int Decimals, int UnitNo,
    const QString &FactorText, const QString &OffsetText)
{
    // Both texts are parsed before anything changes, so a bad number throws with the channel and
    // Modified untouched. It throws even when Col is out of range.
    const double factor = parseNumber(FactorText);
    const double offset = parseNumber(OffsetText);
    if (Col < 1 || Col >= m_channels.Count())
        return;
    TDLSpHead *channel = GetChannelAt(Col);
    if (!channel)
        return;
    channel->SetScaling(UnitNo, Decimals, factor, offset);
    channel->SetAlias(Alias);
    Modified = true;
}

void TDevice::ClearScaling(int Col)
{
    if (Col < 1 || Col >= m_channels.Count())
        return;
    TDLSpHead *channel = GetChannelAt(Col);
    if (!channel)
        return;
    // Only the scaled flag is cleared; the alias set along with the scaling is not removed here.
    channel->SetScaled(false);
    Modified = true;
}

void TDevice::GetAlias(int Col, QByteArray &S) const
{
    // Col is a display column from 1 up, resolved through GetChannelAt. GetAliasAt and SetAliasAt
    // take the index in the channel list instead, where 0 is valid; the two differ once columns
    // have been moved.
    S.clear();
    if (Col < 1 || Col >= m_channels.Count())
        return;
    if (const TDLSpHead *channel = GetChannelAt(Col))
        S = channel->GetAlias();
}

void TDevice::GetChannelId(int Index, QByteArray &S) const
{
    S.clear();
    if (Index < 0 || Index >= m_channels.Count())
        return;
    const TDLSpHead *channel = m_channels[Index];
    auto threeDigits = [](int value) {
        QByteArray digits = QByteArray::number(value);
        // Pads with zeros to three digits and leaves longer numbers whole: 7 becomes 007, 1234
        // stays as it is. Major 7 and minor 12 thus end the id in -007-012.
        if (digits.size() < 3)
            digits.prepend(QByteArray(3 - digits.size(), '0'));
        return digits;
    };
    S = GetDeviceId() + '-' + threeDigits(channel->GetIdMajor()) + '-'
        + threeDigits(channel->GetIdMinor());
}

void TDevice::GetAliasAt(int Index, QByteArray &S) const
{
    S.clear();
    if (Index >= 0 && Index < m_channels.Count())
        S = m_channels[Index]->GetAlias();
}

void TDevice::SetAliasAt(int Index, QByteArrayView S)
{
    if (Index < 0 || Index >= m_channels.Count())
        return;
    TDLSpHead *channel = m_channels[Index];
    // Setting the alias it already has must not mark the data as modified.
    if (channel->GetAlias() == S)
        return;
    channel->SetAlias(S);
    Modified = true;
}

// ---- Sessions and sensors -----------------------------------------------------------------

void TDevice::GetSessionLine(int Index, QString &S) const
{
    S.clear();
    // Sessions count from 1 here and in the two selection methods below, hence the Index - 1 on
    // access.
    if (Index < 1 || Index > m_sessions.Count())
        return;
    const TDlSession &session = *m_sessions.Object(Index - 1);
    // Start, stop and place are joined by tabs, so whoever displays the line can split it into
    // three columns.
    S = session.GetStartText(ShowDate) + QLatin1Char('\t') + session.GetStopText(ShowDate)
        + QLatin1Char('\t') + fromCp1252(session.GetPlace());
}

bool TDevice::GetSessionSelected(int Index) const
{
    if (Index < 1 || Index > m_sessions.Count())
        return false;
    return m_sessions.Object(Index - 1)->GetSelected();
}

void TDevice::SetSessionSelected(int Index, bool Value)
{
    if (Index < 1 || Index > m_sessions.Count())
        return;
    TDlSession *session = m_sessions.Object(Index - 1);
    // Modified follows real changes only; selecting a selected session again leaves it alone.
    if (session->GetSelected() == Value)
        return;
    session->SetSelected(Value);
    Modified = true;
}

void TDevice::GetSensorInfo(QStringList &Names, QStringList &Values) const
{
    // Appends to both lists without clearing them: one name and 14 values per sensor. With lists
    // that were empty, the values of sensor i start at i * 14, so adding, dropping or reordering a
    // line below shifts what every reader of Values finds.
    for (int i = 0; i < m_sensors.Count(); ++i) {
        const TSensor &sensor = *m_sensors.Object(i);
        Names.append(sensor.GetName());
        Values.append(sensor.GetGasName());
        Values.append(sensor.GetUnitName());
        Values.append(sensor.GetRangeFromText());
        Values.append(sensor.GetRangeToText());
        Values.append(sensor.GetAlarm1Text());
        Values.append(sensor.GetAlarm2Text());
        Values.append(sensor.GetAlarm3Text());
        Values.append(sensor.GetTypeCodeText());
        Values.append(sensor.GetSerialNoText());
        Values.append(sensor.GetCalDiffText() + QLatin1Char('%'));
        Values.append(sensor.GetProductionDateText());
        Values.append(sensor.GetCalibrationDateText());
        Values.append(sensor.GetStelText());
        Values.append(sensor.GetTwaText());
    }
}
