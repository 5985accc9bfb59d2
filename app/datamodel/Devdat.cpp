/*
 * Keeps a device's logged data in memory and turns it into texts and table rows. A TDevice holds
 * sensors, sessions and channel heads, and each head finds its own values by session number.
 * Values lie in one growing array that changes from heap memory to large mappings as it grows. The
 * table asks by a row number over all selected sessions: CountRows() sets the row count of each
 * session and must run once the data is in, and LocateRow() then maps a row back to its session.
 * Selecting a session or adding one marks that row index as outdated.
 */
#include "Devdat.h"

#include "Tools.h"
#include "ZelToolHead.h"

#include <QDate>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// Shared by the channel heads and the sensors, which pass it on when they look up a gas name.
bool ShowDate = true;

// TSensor::GetName() takes the first row for language 0 and the second for every other language;
// the column is the slot, 0 to 5.
const char *const SlotNames[2][6] = {
    { "EC_1 OX", "EC_2", "EC_3", "PL_1 WT", "PL_2 WL", "IR" },
    { "EC_1 OX", "EC_2", "EC_3", "PL_1 CC", "PL_2 TC", "IR" },
};

const char *const EventWords[2][6] = {
    { "ON ", "SRV ", "Alarme ", "NP ", "CAL ", "CHS " },
    { "ON ", "SRV ", "Tresholds ", "NP ", "CAL ", "CHS " },
};

namespace {

QByteArray hexKey(qint32 value, int digits)
{
    // The unsigned cast gives negative values their two's complement form: -1 becomes "ffffffff".
    // `digits` is a minimum and cuts nothing off.
    QByteArray text = QByteArray::number(static_cast<quint32>(value), 16);
    if (text.size() < digits)
        text.prepend(QByteArray(digits - text.size(), '0'));
    return text;
}

// "%<width>.<precision>d": at least `precision` digits, blank-padded to `width`.
QString formatInt(qint64 value, int width, int precision)
{
    // Negated as an unsigned number, because the smallest qint64 has no positive counterpart and
    // would overflow.
    QString digits
        = QString::number(value < 0 ? -static_cast<quint64>(value) : static_cast<quint64>(value));
    if (digits.size() < precision)
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    // The sign comes after the zeros and before the blanks, so the precision counts digits only:
    // formatInt(-5, 6, 3) gives "  -005".
    if (value < 0)
        digits.prepend(QLatin1Char('-'));
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char(' ')));
    return digits;
}

// Blanks and control characters off both ends, as the texts of the data model are trimmed.
QString trimText(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    // Only codes up to 0x20 go, so a no-break space stays, which QString::trimmed() would remove.
    // A text of blanks alone ends with from == to and gives the empty text.
    while (from < to && text.at(from).unicode() <= 0x20)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 0x20)
        --to;
    return text.mid(from, to - from);
}

// Long date ("dddddd") of a date-time value in the user's regional format; the empty text for
// a value outside the calendar.
QString longDateText(double dt)
{
    // Must come before the cast below, which is undefined for NaN, infinity and numbers beyond 64
    // bits.
    if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6)
        return {};
    // Day 0 is 30 December 1899 and the fraction is the time of day, so 1.75 gives 31 December
    // 1899.
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(dt)));
    // Still needed after the first check, since 3.0e6 days reach past the year 10000.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QLocale().toString(date, QLocale::LongFormat);
}

} // namespace

QByteArray HexKey8(qint32 Value)
{
    return hexKey(Value, 8);
}

// Gives at least four digits and more when the value needs them: 0x2A becomes "002a", 0x12345
// becomes "12345". TDLSpHead::FindSession() builds the same form by hand, so the two must stay
// alike.
QByteArray HexKey4(qint32 Value)
{
    return hexKey(Value, 4);
}

// Folds ASCII letters to upper case and compares all other bytes as unsigned numbers. When one key
// begins with the other the shorter comes first, so "ab" sorts before "ABC".
int compareKeyText(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// ---- TDLValue --------------------------------------------------------------------------------

void TDLValue::SetNoValue(quint16 Type)
{
    m_payload.Bits = 0;
    // A text entry becomes type 0, so that an entry without a value is not taken for a text; the
    // other types are kept.
    ValueType = Type == ValueText ? 0 : Type;
}

const QByteArray &TDLValue::emptyText()
{
    // One object for the whole run, so the returned reference stays valid.
    static const QByteArray empty;
    return empty;
}

// ---- Lists -----------------------------------------------------------------------------------

TValueList::TValueList()
{
}

// Both arguments point to 32-bit keys, as GetKey() returns them, and not to the items themselves.
int TValueList::Compare(const void *Key1, const void *Key2) const
{
    return compareInt32(*static_cast<const qint32 *>(Key1), *static_cast<const qint32 *>(Key2));
}

const void *TValueList::GetKey(const void *Item) const
{
    return static_cast<const TDLValue *>(Item)->GetKeyPtr();
}

namespace {

// 2 MiB, which is 512 pages of 4 KiB.
constexpr size_t HugePage = size_t(2) << 20;

// Anonymous memory of at least `bytes`, starting on a huge-page boundary and advised for huge
// pages; its whole huge pages are then filled with one fault each instead of 512. The end is
// not rounded up: the last part stays in small pages, so an array takes no more memory than
// its values. Null when the system refuses.
void *mapLarge(size_t bytes, size_t &mapped)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounds up to whole pages: with pages of 4096 bytes, 2100000 bytes become 2101248.
    mapped = (bytes + size_t(page) - 1) / size_t(page) * size_t(page);
    // One huge page more than needed, so that an aligned start with `mapped` bytes after it always
    // fits in.
    const size_t span = mapped + HugePage;
    void *raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<quintptr>(raw);
    const quintptr aligned = (start + HugePage - 1) & ~quintptr(HugePage - 1);
    // The parts before and after the aligned block go back to the system. What remains is exactly
    // `mapped` bytes, so release() can unmap it with the pointer and that length alone.
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const size_t after = span - (aligned - start) - mapped; after > 0)
        ::munmap(reinterpret_cast<void *>(aligned + mapped), after);
    ::madvise(reinterpret_cast<void *>(aligned), mapped, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

} // namespace

// A non-zero m_mapped is the length of a mapping; zero means the memory came from malloc() or
// realloc(). m_data keeps its old address, so the caller must set it anew.
void ValueArray::release()
{
    if (m_mapped)
        ::munmap(m_data, m_mapped);
    else
        std::free(m_data);
    m_mapped = 0;
}

// Grows the array and never shrinks it. The values are moved as raw bytes, so TDLValue must stay
// trivially copyable, and pointers or references to values are invalid after growth.
void ValueArray::reserve(qsizetype n)
{
    if (n <= m_capacity)
        return;
    const size_t bytes = static_cast<size_t>(n) * sizeof(TDLValue);
    // From 2 MiB on a mapping is tried first; when the system refuses it, the heap code below
    // takes over.
    if (bytes >= HugePage) {
        size_t mapped = 0;
        if (void *fresh = mapLarge(bytes, mapped)) {
            // An empty array may have no memory yet, and memcpy() must not be given a null
            // pointer.
            if (m_size > 0)
                std::memcpy(
                    fresh, static_cast<const void *>(m_data), size_t(m_size) * sizeof(TDLValue));
            // Only after the copy, and before m_mapped is set, because release() frees the old
            // memory and zeroes that length.
            release();
            m_data = static_cast<TDLValue *>(fresh);
            m_mapped = mapped;
            // Counts what fits into the whole pages, which can be more than the `n` asked for.
            m_capacity = qsizetype(mapped / sizeof(TDLValue));
            return;
        }
    }
    if (m_mapped) { // no more mappings to be had: the heap then
        // realloc() cannot take mapped memory, so the values are copied to a new heap block. If
        // that fails, the old array is still intact. release() leaves m_mapped at 0, which marks
        // the new block as heap memory.
        void *heap = std::malloc(bytes);
        if (!heap)
            throw std::bad_alloc();
        std::memcpy(heap, static_cast<const void *>(m_data), size_t(m_size) * sizeof(TDLValue));
        release();
        m_data = static_cast<TDLValue *>(heap);
        m_capacity = n;
        return;
    }
    // Kept in a separate pointer, since a failed realloc() leaves the old block alive and m_data
    // must still own it.
    void *grown = std::realloc(static_cast<void *>(m_data), bytes);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<TDLValue *>(grown);
    m_capacity = n;
}

// The list owns the text and the value holds only a pointer to it, so m_texts must be a container
// that does not move its elements when it grows. An empty text takes no room and is stored as
// null.
const QByteArray *TValueList::keepText(QByteArray text)
{
    if (text.isEmpty())
        return nullptr;
    return &m_texts.emplace_back(std::move(text));
}

void TValueList::AddText(qint32 Time, quint16 Status, QByteArray Text)
{
    TDLValue value(Time, ValueText, Status, 0);
    value.m_payload.TextValue = keepText(std::move(Text));
    m_values.push_back(value);
}

const TDLValue &TValueList::At(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EDevdatError(EDevdatError::ListIndex, Index);
    return m_values[Index];
}

TDLValue &TValueList::At(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EDevdatError(EDevdatError::ListIndex, Index);
    return m_values[Index];
}

void TValueList::SetCapacity(qint64 NewCapacity)
{
    CheckCapacity(NewCapacity);
    // Throws rather than dropping values. A capacity between the count and the present one changes
    // nothing, as reserve() does not shrink.
    if (NewCapacity < Count())
        throw EDevdatError(EDevdatError::ListCapacity, NewCapacity);
    m_values.reserve(static_cast<qsizetype>(NewCapacity));
}

TSpHeadList::TSpHeadList()
{
    m_items.reserve(16);
}

int TSpHeadList::Compare(const void *Key1, const void *Key2) const
{
    return compareInt32(*static_cast<const qint32 *>(Key1), *static_cast<const qint32 *>(Key2));
}

const void *TSpHeadList::GetKey(const void *Item) const
{
    return static_cast<const TDLSpHead *>(Item)->GetKeyPtr();
}

// The list keeps ownership of the head. Its address stays the same when the list grows, since only
// the owning pointers move.
TDLSpHead *TSpHeadList::At(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EDevdatError(EDevdatError::ListIndex, Index);
    return m_items[static_cast<size_t>(Index)].get();
}

void TSpHeadList::SetCapacity(qint64 NewCapacity)
{
    CheckCapacity(NewCapacity);
    if (NewCapacity < Count())
        throw EDevdatError(EDevdatError::ListCapacity, NewCapacity);
    m_items.reserve(static_cast<size_t>(NewCapacity));
}

void TSpHeadList::Clear()
{
    // Destroys the heads from last to first, an order that clear() does not promise.
    while (!m_items.empty())
        m_items.pop_back();
}

// ---- TDLSpHead -------------------------------------------------------------------------------

TDLSpHead::TDLSpHead()
    : m_sessions(SortedTextList<TSessionDat>::OnDuplicate::Replace)
{
}

// Delegates so that the rule for sessions of the same name, the newer replaces the older, is set
// in one place.
TDLSpHead::TDLSpHead(qint32 Key)
    : TDLSpHead()
{
    this->Key = Key;
}

TDLSpHead::~TDLSpHead() = default;

// Packs 3, 10, 5, 8 and 5 bits from the top down, which leaves the sign bit clear, so keys are
// never negative and sort by type, then kind, then unit. MakeKey(1, 2, 3, 4, 5) is 0x10086085.
// Numbers too large for their field wrap: unit 33 is stored as 1.
qint32 TDLSpHead::MakeKey(int ChannelType, int Kind, int UnitNo, int IdMajor, int IdMinor)
{
    return static_cast<qint32>((static_cast<quint32>(ChannelType & 7) << 28)
        | (static_cast<quint32>(Kind & 0x3FF) << 18) | (static_cast<quint32>(UnitNo & 0x1F) << 13)
        | (static_cast<quint32>(IdMajor & 0xFF) << 5) | static_cast<quint32>(IdMinor & 0x1F));
}

void TDLSpHead::SetScaling(int UnitNo, int Decimals, double Factor, double Offset)
{
    ScaleUnit = UnitNo;
    ScaleDecimals = Decimals;
    ScaleFactor = Factor;
    ScaleOffset = Offset;
    // From here on GetUnitName() takes ScaleUnit instead of the channel's own unit.
    SetScaled(true);
}

void TDLSpHead::SetAlias(QByteArrayView S)
{
    qsizetype from = 0;
    qsizetype to = S.size();
    while (from < to && static_cast<unsigned char>(S[from]) <= 0x20)
        ++from;
    while (to > from && static_cast<unsigned char>(S[to - 1]) <= 0x20)
        --to;
    // Cut to 15 bytes after trimming, so leading blanks do not use up the room.
    Alias = S.sliced(from, qMin<qsizetype>(to - from, 15)).toByteArray();
}

// Keeps AxisMin at or below AxisMax by moving both limits when the new one crosses over: with 0 to
// 10, a minimum of 20 gives 10 to 20.
void TDLSpHead::SetAxisMin(double V)
{
    if (V > AxisMax) {
        AxisMin = AxisMax;
        AxisMax = V;
    } else {
        AxisMin = V;
    }
}

// The mirror of SetAxisMin(): with 0 to 10, a maximum of -5 gives -5 to 0.
void TDLSpHead::SetAxisMax(double V)
{
    if (V >= AxisMin) {
        AxisMax = V;
    } else {
        AxisMax = AxisMin;
        AxisMin = V;
    }
}

QString TDLSpHead::GetKindName() const
{
    return GetKindName(ShowDate);
}

QString TDLSpHead::GetKindName(bool WithDate) const
{
    const int kind = GetKind();
    if (kind == 0)
        return {};
    return trimText(
        ::GetGasName(static_cast<quint16>(GetLanguage()), static_cast<quint16>(kind), WithDate));
}

QString TDLSpHead::GetUnitName() const
{
    // A scale unit below 1 counts as no unit, and the name is then empty.
    const int unit = IsScaled() ? (ScaleUnit >= 1 ? ScaleUnit : 0) : GetUnitNo();
    if (unit == 0)
        return {};
    // The leading :: picks the global function; without it the member of the same name would hide
    // it.
    return trimText(::GetUnitName(static_cast<quint16>(GetLanguage()), static_cast<quint16>(unit)));
}

// Writes the number as lower-case hex and looks it up among the session names; GetValueCount()
// counts a missing session as 0 values.
TSessionDat *TDLSpHead::FindSession(qint32 SessionNo) const
{
    // The name is formatted on the stack: this runs for every table cell.
    char name[8];
    const auto value = static_cast<quint32>(SessionNo);
    int length = 0;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const unsigned digit = (value >> shift) & 0xF;
        // Skips leading zeros only above the lowest four digits, so 0x2A still gives "002a". Eight
        // digits are the most a 32-bit number has, and the text is passed with its length, so the
        // buffer needs no end mark.
        if (length == 0 && digit == 0 && shift >= 16)
            continue;
        name[length++] = "0123456789abcdef"[digit];
    }
    return m_sessions.FindObject(QByteArrayView(name, length));
}

int TDLSpHead::GetValueCount(qint32 SessionNo) const
{
    const TSessionDat *session = FindSession(SessionNo);
    return session ? session->Values.Count() : 0;
}

void TDLSpHead::AddSession(std::unique_ptr<TSessionDat> Session)
{
    // Taken before the move in the next line, because the order in which arguments are evaluated
    // is not fixed.
    QByteArray name = Session->Name.bytes();
    m_sessions.Add(std::move(name), std::move(Session));
}

// ---- TDlSession ------------------------------------------------------------------------------

void TDlSession::SetSelected(bool Value)
{
    // An unchanged flag returns early and so keeps the device's row index valid.
    if (Selected == Value)
        return;
    Selected = Value;
    // The owner is set by TDevice::AddSession(); before that there is no index to mark.
    if (m_owner)
        m_owner->rowIndexChanged();
}

QString TDlSession::SecondsToText(qint32 Seconds, bool WithDate)
{
    const double dt = SekToDateTime(Seconds);
    return WithDate ? dateTimeText(dt) : timeText(dt);
}

// ---- TSensor ---------------------------------------------------------------------------------

QByteArray TSensor::GetKey() const
{
    // Fixed widths make text order equal number order: number 12, slot 3 gives "0000001203".
    return (formatInt(Number, 8, 8) + formatInt(Slot, 2, 2)).toLatin1();
}

// A "Vt73" sensor in slots 0 to 5 has a name from the table. Others show their number less one and
// the slot padded to two places, so number 3, slot 2 gives "2  2"; with a number below 1 only the
// slot is shown.
QString TSensor::GetName() const
{
    if (Model.bytes() == "Vt73" && Slot <= 5)
        return trimText(QString::fromLatin1(SlotNames[Language == 0 ? 0 : 1][Slot]));
    const QString slot = formatInt(Slot, 2, 0);
    if (Number >= 1)
        return QString::number(static_cast<qint64>(Number) - 1) + QLatin1Char(' ') + slot;
    return slot;
}

QString TSensor::FormatValue(double Value) const
{
    return fixedText(Value, Decimals);
}

QString TSensor::limitText(quint16 flag, double limit) const
{
    if (!(Flags & flag))
        return QStringLiteral("disable");
    const double step = Exp10(Resolution);
    // Compared in whole steps of the resolution, so small rounding errors do not matter: with a
    // step of 0.1, a limit of 0.04 equals a range start of 0 and shows as dashes.
    if (std::nearbyint(limit / step) == std::nearbyint(RangeFrom / step))
        return QStringLiteral(" - - -");
    return FormatValue(limit);
}

QString TSensor::GetTypeCodeText() const
{
    if (!HasSensorData())
        return {};
    // The last two digits follow the dash: 1205 gives "12-05".
    return trimText(
        formatInt(TypeCode / 100, 3, 0) + QLatin1Char('-') + formatInt(TypeCode % 100, 2, 2));
}

QString TSensor::GetSerialNoText() const
{
    if (!HasSensorData())
        return {};
    return QString::number(SerialNo);
}

QString TSensor::GetProductionDateText() const
{
    if (!HasSensorData())
        return {};
    const double d = GetProductionDate();
    // Any date not above this bound, and NaN as well, shows as "disable".
    if (d > 29221.0)
        return longDateText(d);
    return QStringLiteral("disable");
}

QString TSensor::GetCalibrationDateText() const
{
    if (!HasSensorData())
        return {};
    return longDateText(GetCalibrationDate());
}

QString TSensor::GetCalDiffText() const
{
    if (!HasSensorData() || CalReference == 0.0 || std::isnan(CalReference))
        return {};
    // The measured value as a percentage of the reference, not the difference: 45 against 50 gives
    // 90. A zero reference was turned away above.
    const double percent = std::nearbyint(100.0 * CalValue / CalReference);
    // Past the 64-bit range (or not a number) there is no percentage to show.
    if (!(std::fabs(percent) < 9.2e18))
        return {};
    return QString::number(static_cast<qint64>(percent));
}

QString TSensor::GetGasName() const
{
    return ::GetGasName(Language, GasNo, ShowDate);
}

QString TSensor::GetUnitName() const
{
    return ::GetUnitName(Language, UnitNo);
}

// ---- TDevice ---------------------------------------------------------------------------------

TDevice::TDevice()
    : m_sensors(SortedTextList<TSensor>::OnDuplicate::Error)
    , m_sessions(SortedTextList<TDlSession>::OnDuplicate::Error)
{
}

TDevice::~TDevice()
{
    Clear();
    CloseFile();
}

void TDevice::Clear()
{
    m_sensors.Clear();
    m_channels.Clear();
    m_sessions.Clear();
    m_rowEnd.clear();
    // The next LocateRow() then rebuilds an empty index and finds no row.
    m_rowIndexValid = false;
}

void TDevice::AddSensor(std::unique_ptr<TSensor> Sensor)
{
    QByteArray key = Sensor->GetKey();
    m_sensors.Add(std::move(key), std::move(Sensor));
}

void TDevice::AddSession(std::unique_ptr<TDlSession> Session)
{
    // Lets SetSelected() reach this device's row index, so the device must stay at its address
    // while it holds the session.
    Session->m_owner = this;
    QByteArray key = Session->GetKey();
    m_sessions.Add(std::move(key), std::move(Session));
    rowIndexChanged();
}

QString TDevice::GetSerialText() const
{
    return formatInt(Serial, 8, 8);
}

QString TDevice::GetVersionText() const
{
    // Version 105 gives " 1.05"; the leading blank is kept.
    return formatInt(Version / 100, 2, 0) + QLatin1Char('.') + formatInt(Version % 100, 2, 2);
}

QString TDevice::GetLanguageText() const
{
    return GetLanguageName(static_cast<quint16>(GetLanguage()));
}

// Takes the row count of each session from the first channel alone, plus one extra row: 10 values
// give 11 rows, and without channels each session has 1. The counts are set for all sessions, but
// the total returned covers only the selected ones.
qint64 TDevice::CountRows()
{
    const TDLSpHead *first = m_channels.Count() > 0 ? m_channels[0] : nullptr;
    for (int i = 0; i < m_sessions.Count(); ++i) {
        TDlSession *session = m_sessions.Object(i);
        session->RowCount = (first ? first->GetValueCount(session->SessionNo) : 0) + 1;
    }
    rebuildRowIndex();
    return m_rowEnd.empty() ? 0 : m_rowEnd.back();
}

// Stores for each session the total of rows up to and including it; one not selected repeats the
// total before it. Sessions of 3, 5 (not selected) and 4 rows give 3, 3, 7. The row counts are
// used as CountRows() left them.
void TDevice::rebuildRowIndex() const
{
    m_rowEnd.resize(static_cast<size_t>(m_sessions.Count()));
    qint64 total = 0;
    for (int i = 0; i < m_sessions.Count(); ++i) {
        const TDlSession *session = m_sessions.Object(i);
        if (session->Selected)
            total += qMax(0, session->RowCount);
        m_rowEnd[static_cast<size_t>(i)] = total;
    }
    m_rowIndexValid = true;
}

bool TDevice::LocateRow(qint64 Row, int &SessionIndex, qint32 &LocalRow) const
{
    if (!m_rowIndexValid)
        rebuildRowIndex();
    // Leaves both results untouched, and makes sure that the search below finds an entry.
    if (Row < 0 || m_rowEnd.empty() || Row >= m_rowEnd.back())
        return false;
    // The first total greater than Row belongs to the session sought, and sessions that are not
    // selected are passed over because their total equals the one before. With 3, 3, 7 row 3 gives
    // index 2.
    const auto it = std::upper_bound(m_rowEnd.begin(), m_rowEnd.end(), Row);
    SessionIndex = static_cast<int>(it - m_rowEnd.begin());
    const TDlSession *session = m_sessions.Object(SessionIndex);
    // The total less the session's own rows is its first row: in that example 7 - 4 = 3, so row 3
    // is local row 0.
    LocalRow = static_cast<qint32>(Row - (*it - session->RowCount));
    return true;
}
