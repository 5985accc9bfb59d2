// Devdat: one instrument's logged data in memory, the document of a data-file window.
//
// TDevice owns its sensors (TSensor), channels (TDLSpHead, one per table column and graph
// curve), recorded sessions (TDlSession) and its open data file. Each channel owns, per
// session, a TSessionDat whose TValueList holds the channel's logged values (TDLValue) in
// ascending time order. Ownership is strictly downward; every list frees what it holds.
//
// Texts of the data file are 8-bit bytes (QByteArray) kept exactly as read; the display texts
// built here are QStrings. Reading and writing the data file is in DevdatStream.cpp.
#pragma once

#include "DevdatError.h"
#include "SList.h"
#include "SortedTextList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class QFile;
class QIODevice;
class ValueReader;
class ValueWriter;
class TDevice;

// Show date and time (else time only) in the time column and the session time texts.
extern bool ShowDate;
// Slot names of the Vt73 model: [language row][slot].
extern const char *const SlotNames[2][6];
// Event words of the event column: [language row][bit]; each ends in one blank.
extern const char *const EventWords[2][6];

// "%8.8x" and "%4.4x": lower-case hexadecimal, at least 8 or 4 digits (two's complement for
// negative values).
QByteArray HexKey8(qint32 Value);
QByteArray HexKey4(qint32 Value);

// A text field of fixed capacity: an assignment keeps the first N bytes.
template <qsizetype N>
class ShortText
{
public:
    ShortText() = default;
    ShortText(QByteArrayView text) { *this = text; }
    ShortText &operator=(QByteArrayView text)
    {
        m_bytes = text.first(qMin(text.size(), N)).toByteArray();
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }
    operator const QByteArray &() const { return m_bytes; }
    bool operator==(const ShortText &other) const = default;

private:
    QByteArray m_bytes;
};

enum TDLValueType : quint16 { ValueFloat = 1, ValueText = 2, ValueInteger = 3 };

// One logged value: 16 bytes, kept by value in its list. A text value refers to its text,
// which the list holds (TValueList::AddText).
class TDLValue
{
public:
    TDLValue() = default;

    qint32 GetTime() const { return Time; }
    void SetTime(qint32 Value) { Time = Value; }
    const qint32 *GetKeyPtr() const { return &Time; }
    quint16 GetValueType() const { return ValueType; }
    quint16 GetStatus() const { return Status; }
    void SetStatus(quint16 Value) { Status = Value; }

    void SetFloat(double Value)
    {
        m_payload.FloatValue = Value;
        ValueType = ValueFloat;
    }
    double GetFloat() const { return ValueType == ValueFloat ? m_payload.FloatValue : 0.0; }
    void SetInteger(qint32 Value)
    {
        m_payload.Bits = 0;
        m_payload.IntValue = Value;
        ValueType = ValueInteger;
    }
    qint32 GetInteger() const { return ValueType == ValueInteger ? m_payload.IntValue : 0; }
    // The text of a text value, else the empty text.
    const QByteArray &GetText() const
    {
        return ValueType == ValueText && m_payload.TextValue ? *m_payload.TextValue : emptyText();
    }
    // Any type number other than the text type; types other than 1 and 3 carry no value.
    void SetNoValue(quint16 Type);

    void WriteData(ValueWriter &Writer) const;

private:
    friend class TValueList;
    static const QByteArray &emptyText();
    // A value as stored in a file: the payload's bits (a double's, an integer in the low half).
    TDLValue(qint32 time, quint16 type, quint16 status, quint64 payload)
        : Time(time)
        , ValueType(type)
        , Status(status)
    {
        if (type == ValueInteger)
            m_payload.IntValue = static_cast<qint32>(payload);
        else
            m_payload.Bits = payload;
    }

    qint32 Time = 0;
    quint16 ValueType = 0;
    quint16 Status = 0;
    union {
        quint64 Bits = 0;
        double FloatValue;
        qint32 IntValue;
        const QByteArray *TextValue; // held by the list
    } m_payload;
};
static_assert(sizeof(TDLValue) == 16);
static_assert(std::is_trivially_copyable_v<TDLValue> && std::is_trivially_destructible_v<TDLValue>);

// Contiguous storage of values: grown by copying bytes, no construction per element. Large
// arrays get memory of their own that the system may back with huge pages, so that filling
// them does not stop at every 4 KiB page.
class ValueArray
{
public:
    ValueArray() = default;
    ~ValueArray() { release(); }
    ValueArray(const ValueArray &) = delete;
    ValueArray &operator=(const ValueArray &) = delete;
    ValueArray(ValueArray &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_capacity(std::exchange(other.m_capacity, 0))
        , m_mapped(std::exchange(other.m_mapped, 0))
    {
    }
    ValueArray &operator=(ValueArray &&other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_mapped, other.m_mapped);
        return *this;
    }

    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return m_capacity; }
    TDLValue *data() { return m_data; }
    const TDLValue *data() const { return m_data; }
    TDLValue &operator[](qsizetype i) { return m_data[i]; }
    const TDLValue &operator[](qsizetype i) const { return m_data[i]; }
    const TDLValue *begin() const { return m_data; }
    const TDLValue *end() const { return m_data + m_size; }
    TDLValue &back() { return m_data[m_size - 1]; }

    void reserve(qsizetype n);
    void push_back(const TDLValue &value)
    {
        if (m_size == m_capacity)
            reserve(m_capacity < 8 ? 8 : m_capacity * 2);
        new (m_data + m_size++) TDLValue(value);
    }
    // Values written in place up to the capacity (at end()) become part of the array.
    void setSize(qsizetype n) { m_size = n; }
    void clear()
    {
        release();
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    void release();

    TDLValue *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    size_t m_mapped = 0; // bytes mapped for m_data; 0: m_data is from malloc
};

// The values of one channel in one session, in ascending time order, stored contiguously.
class TValueList : public TSList
{
public:
    TValueList();
    TValueList(const TValueList &) = delete;
    TValueList &operator=(const TValueList &) = delete;
    // Moving keeps the texts where they are, so the values still find them.
    TValueList(TValueList &&) = default;
    TValueList &operator=(TValueList &&) = default;

    int Count() const override { return static_cast<int>(m_values.size()); }
    int Compare(const void *Key1, const void *Key2) const override;
    const void *GetKey(const void *Item) const override;

    // Checked access (ListIndex outside 0 .. count - 1).
    const TDLValue &At(int Index) const;
    TDLValue &At(int Index);
    // Unchecked access for loops over 0 .. count - 1.
    const TDLValue &operator[](int Index) const { return m_values[Index]; }
    TDLValue &operator[](int Index) { return m_values[Index]; }

    // Find on the time, without the virtual calls; the same search as TSList::Find.
    bool FindTime(qint32 Time, int &Index) const
    {
        return halvingFind(
            Count(), Duplicates, [&](int i) { return compareInt32(m_values[i].GetTime(), Time); },
            Index);
    }
    // The value at exactly that time, or null.
    const TDLValue *ValueAt(qint32 Time) const
    {
        int i = 0;
        return FindTime(Time, i) ? &m_values[i] : nullptr;
    }

    // Appends (the caller keeps the times ascending).
    void Add(const TDLValue &Value) { m_values.push_back(Value); }
    // Appends a text value; the list holds its text.
    void AddText(qint32 Time, quint16 Status, QByteArray Text);
    int Capacity() const { return static_cast<int>(m_values.capacity()); }
    void SetCapacity(qint64 NewCapacity);

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;

protected:
    const void *itemAt(int Index) const override { return &m_values[Index]; }

private:
    void readValue(ValueReader &Reader);
    const QByteArray *keepText(QByteArray text);

    ValueArray m_values;
    std::deque<QByteArray> m_texts; // the texts of the text values; they never move
};

// The values of one channel in one session.
class TSessionDat
{
public:
    ShortText<4> Name; // HexKey4 of the session number
    qint32 SpareInt = 0; // kept from the file
    TValueList Values;

    const QByteArray &GetName() const { return Name; }

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;
};

// One channel: a table column and a graph curve.
class TDLSpHead
{
public:
    TDLSpHead();
    explicit TDLSpHead(qint32 Key);
    ~TDLSpHead();
    TDLSpHead(const TDLSpHead &) = delete;
    TDLSpHead &operator=(const TDLSpHead &) = delete;

    // ChannelKey and its parts.
    qint32 GetKey() const { return Key; }
    const qint32 *GetKeyPtr() const { return &Key; }
    int GetIdMinor() const { return Key & 0x1F; }
    int GetIdMajor() const { return (Key / 32) & 0xFF; }
    int GetUnitNo() const { return (Key / 8192) & 0x1F; }
    int GetKind() const { return (Key / 262144) & 0x3FF; }
    int GetChannelType() const { return (Key / 268435456) & 7; }
    static qint32 MakeKey(int ChannelType, int Kind, int UnitNo, int IdMajor, int IdMinor);

    int GetPosition() const { return Position; }
    void SetPosition(int Index) { Position = Index; }
    quint16 GetFlags() const { return Flags; }
    void SetFlags(quint16 Value) { Flags = Value & 0xFF00; }
    bool IsScaled() const { return (Flags & 0x100) != 0; }
    void SetScaled(bool Value) { SetFlags(Value ? (Flags | 0x100) : (Flags & ~0x100)); }
    int GetLanguage() const { return Language & 0x0F; }
    int GetScaleUnit() const { return ScaleUnit; }
    void SetScaleUnit(int Value) { ScaleUnit = Value; }
    double GetScaleFactor() const { return ScaleFactor; }
    void SetScaleFactor(double Value) { ScaleFactor = Value; }
    double GetScaleOffset() const { return ScaleOffset; }
    void SetScaleOffset(double Value) { ScaleOffset = Value; }
    int GetScaleDecimals() const { return ScaleDecimals; }
    void SetScaleDecimals(int Value) { ScaleDecimals = Value; }
    int GetDecimals() const { return Decimals; }
    void SetScaling(int UnitNo, int Decimals, double Factor, double Offset);
    const QByteArray &GetAlias() const { return Alias; }
    // Leading and trailing blanks and control characters go, then the first 15 bytes stay.
    void SetAlias(QByteArrayView S);
    int GetWidth() const { return Width; }
    void SetWidth(int Value) { Width = Value; }

    // Curve settings, packed; every setter clears the upper half of its field.
    int GetColorIndex() const { return ColorWidth & 0x1F; }
    void SetColorIndex(int V) { ColorWidth = (ColorWidth & 0xFFE0) | (V & 0x1F); }
    int GetLineWidth() const { return (ColorWidth >> 5) & 0xFF; }
    void SetLineWidth(int V) { ColorWidth = (ColorWidth & 0xE01F) | ((V & 0xFF) << 5); }
    int GetPenStyle() const { return StyleSymbol & 0xFF; }
    void SetPenStyle(int V) { StyleSymbol = (StyleSymbol & 0xFF00) | (V & 0xFF); }
    int GetSymbol() const { return (StyleSymbol >> 8) & 0x0F; }
    void SetSymbol(int V) { StyleSymbol = (StyleSymbol & 0x00FF) | ((V & 0x0F) << 8); }
    qint32 GetColorWidth() const { return ColorWidth; }
    qint32 GetStyleSymbol() const { return StyleSymbol; }

    void SetAxisMin(double V);
    void SetAxisMax(double V);
    void SetAxisRange(double Min, double Max)
    {
        AxisMin = Min;
        AxisMax = Max;
    }

    // Gas-table texts: the kind name and the unit name (of the scale unit while scaled).
    QString GetKindName() const;
    // The same with the time column named with its date or without, as WithDate says.
    QString GetKindName(bool WithDate) const;
    QString GetUnitName() const;

    // Per-session value sets, keyed by HexKey4 of the session number.
    const SortedTextList<TSessionDat> &Sessions() const { return m_sessions; }
    // The value set of that session, or null.
    TSessionDat *FindSession(qint32 SessionNo) const;
    int GetValueCount(qint32 SessionNo) const;
    // Adds under the set's name; a set of the same name is replaced and freed.
    void AddSession(std::unique_ptr<TSessionDat> Session);
    void ClearSessions() { m_sessions.Clear(); }

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;

    // Plain fields: kept from the file and written back.
    qint32 Position = 0; // display column i shows the channel at list index Position of i
    quint16 Language = 0; // low 4 bits: language code of the channel's texts
    qint32 ScaleUnit = 0;
    double ScaleFactor = 1.0;
    double ScaleOffset = 0.0;
    qint32 ScaleDecimals = 0;
    qint32 SpareInt = 0;
    qint32 Decimals = 0;
    qint32 Width = 0;
    // Read and written directly by the graph.
    qint32 ScaleMode = 0; // 2: manual, only then are AxisMin and AxisMax stored
    bool Active = false;
    double AxisMin = 0.0;
    double AxisMax = 0.0;

private:
    qint32 Key = 0;
    quint16 Flags = 0;
    QByteArray Alias;
    qint32 ColorWidth = 0;
    qint32 StyleSymbol = 0;
    SortedTextList<TSessionDat> m_sessions;
};

// The channels of a device, in ascending key order. List index 0 is the first column.
class TSpHeadList : public TSList
{
public:
    TSpHeadList();

    int Count() const override { return static_cast<int>(m_items.size()); }
    int Compare(const void *Key1, const void *Key2) const override;
    const void *GetKey(const void *Item) const override;

    TDLSpHead *At(int Index) const; // ListIndex outside 0 .. count - 1
    TDLSpHead *operator[](int Index) const { return m_items[static_cast<size_t>(Index)].get(); }

    // Appends (the caller keeps the keys ascending).
    void Add(std::unique_ptr<TDLSpHead> Channel) { m_items.push_back(std::move(Channel)); }
    void SetCapacity(qint64 NewCapacity);
    // Frees the channels, the last one first.
    void Clear();

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;

protected:
    const void *itemAt(int Index) const override
    {
        return m_items[static_cast<size_t>(Index)].get();
    }

private:
    std::vector<std::unique_ptr<TDLSpHead>> m_items;
};

// One recorded session.
class TDlSession
{
public:
    ShortText<15> SpareText; // kept from the file
    ShortText<15> Place;
    qint32 Start = 0; // instrument time; the session's list key (set it before adding)
    qint32 Stop = 0;
    qint32 SpareInt = 0; // kept from the file
    quint16 SpareWord = 0; // kept from the file
    qint32 SessionNo = 0;
    ShortText<4> SpareCode; // kept from the file

    const QByteArray &GetPlace() const { return Place; }
    qint32 GetNumber() const { return SessionNo; }
    bool GetSelected() const { return Selected; }
    void SetSelected(bool Value);
    static QString SecondsToText(qint32 Seconds, bool WithDate);
    QString GetStartText(bool WithDate) const { return SecondsToText(Start, WithDate); }
    QString GetStopText(bool WithDate) const { return SecondsToText(Stop, WithDate); }
    QByteArray GetKey() const { return HexKey8(Start); }
    qint32 GetRowCount() const { return RowCount; }
    void SetRowCount(qint32 N) { RowCount = N; }

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;

private:
    friend class TDevice;
    bool Selected = false;
    qint32 RowCount = 0; // set by TDevice::CountRows
    TDevice *m_owner = nullptr; // told when the selection changes
};

// One sensor of the instrument.
class TSensor
{
public:
    enum : quint16 {
        FlagAlarm1 = 0x01,
        FlagAlarm2 = 0x02,
        FlagAlarm3 = 0x04,
        FlagStel = 0x08,
        FlagTwa = 0x10,
        FlagSensorData = 0x20
    };

    qint32 Number = 0;
    ShortText<15> Model; // "Vt73" selects the slot names
    quint16 Slot = 0;
    quint16 GasNo = 0;
    quint16 UnitNo = 0;
    quint16 Language = 0;
    qint32 Resolution = 0; // decimal exponent of one display step
    quint16 Decimals = 0;
    double RangeFrom = 0.0;
    double RangeTo = 0.0;
    quint16 Flags = 0;
    double Alarm1 = 0.0, Alarm2 = 0.0, Alarm3 = 0.0, Stel = 0.0, Twa = 0.0;
    // Sensor-data block (flag bit 5).
    quint16 TypeCode = 0;
    quint16 SerialNo = 0;
    double ProductionDate = 0.0; // day numbers with 0001-01-01 as day 1
    double CalibrationDate = 0.0;
    double CalReference = 0.0;
    double CalValue = 0.0;

    qint32 GetNumber() const { return Number; }
    const QByteArray &GetModel() const { return Model; }
    quint16 GetSlot() const { return Slot; }
    quint16 GetGasNo() const { return GasNo; }
    quint16 GetUnitNo() const { return UnitNo; }
    quint16 GetLanguage() const { return Language; }
    qint32 GetResolution() const { return Resolution; }
    quint16 GetDecimals() const { return Decimals; }
    double GetRangeFrom() const { return RangeFrom; }
    double GetRangeTo() const { return RangeTo; }
    double GetAlarm1() const { return Alarm1; }
    double GetAlarm2() const { return Alarm2; }
    double GetAlarm3() const { return Alarm3; }
    double GetStel() const { return Stel; }
    double GetTwa() const { return Twa; }
    quint16 GetTypeCode() const { return TypeCode; }
    quint16 GetSerialNo() const { return SerialNo; }
    double GetCalReference() const { return CalReference; }
    double GetCalValue() const { return CalValue; }
    bool HasAlarm1() const { return Flags & FlagAlarm1; }
    bool HasAlarm2() const { return Flags & FlagAlarm2; }
    bool HasAlarm3() const { return Flags & FlagAlarm3; }
    bool HasStel() const { return Flags & FlagStel; }
    bool HasTwa() const { return Flags & FlagTwa; }
    bool HasSensorData() const { return Flags & FlagSensorData; }
    // Date-time values (days since 1899-12-30).
    double GetProductionDate() const { return ProductionDate - 693594.0; }
    double GetCalibrationDate() const { return CalibrationDate - 693594.0; }
    QByteArray GetKey() const;

    QString GetName() const;
    QString FormatValue(double Value) const;
    QString GetRangeFromText() const { return FormatValue(RangeFrom); }
    QString GetRangeToText() const { return FormatValue(RangeTo); }
    QString GetAlarm1Text() const { return limitText(FlagAlarm1, Alarm1); }
    QString GetAlarm2Text() const { return limitText(FlagAlarm2, Alarm2); }
    QString GetAlarm3Text() const { return limitText(FlagAlarm3, Alarm3); }
    QString GetStelText() const { return limitText(FlagStel, Stel); }
    QString GetTwaText() const { return limitText(FlagTwa, Twa); }
    QString GetTypeCodeText() const;
    QString GetSerialNoText() const;
    QString GetProductionDateText() const;
    QString GetCalibrationDateText() const;
    QString GetCalDiffText() const;
    // Gas-table texts, untrimmed.
    QString GetGasName() const;
    QString GetUnitName() const;

    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;

private:
    QString limitText(quint16 flag, double limit) const;
};

// One instrument's logged data and its open data file.
class TDevice
{
public:
    enum : quint16 { OpenOk = 0, OpenBadHeader = 1, OpenFailed = 1000 };

    TDevice();
    ~TDevice();
    TDevice(const TDevice &) = delete;
    TDevice &operator=(const TDevice &) = delete;

    ShortText<15> DeviceId;
    QByteArray User;
    qint32 Serial = 0;
    quint16 Version = 0; // major * 100 + minor
    quint16 LanguageWord = 0; // bits 0-3 language; bit 15: the info text is present
    bool SpareFlag = false; // kept from the file
    bool Modified = false;
    bool PlaceHead = false;
    bool PlaceFixed = false;
    bool ReadOnly = false; // the file was opened read-only
    QByteArray Info;

    // The owned lists. Sensors are keyed by TSensor::GetKey, sessions by TDlSession::GetKey;
    // both reject an equal key (Duplicates).
    const SortedTextList<TSensor> &Sensors() const { return m_sensors; }
    TSpHeadList &Channels() { return m_channels; }
    const TSpHeadList &Channels() const { return m_channels; }
    const SortedTextList<TDlSession> &Sessions() const { return m_sessions; }
    TDlSession *Session(int Index) const { return m_sessions.Object(Index); }

    // Building a device (a read-out, a generated file): add under the object's key.
    void AddSensor(std::unique_ptr<TSensor> Sensor);
    void AddSession(std::unique_ptr<TDlSession> Session);
    void AddChannel(std::unique_ptr<TDLSpHead> Channel) { m_channels.Add(std::move(Channel)); }
    // Frees every sensor, channel and session; the file stays as it is.
    void Clear();

    const QByteArray &GetDeviceId() const { return DeviceId; }
    const QByteArray &GetUser() const { return User; }
    QString GetSerialText() const;
    quint16 GetVersion() const { return Version; }
    QString GetVersionText() const;
    QByteArray GetInfoText() const { return (LanguageWord & 0x8000) ? Info : QByteArray(); }
    int GetLanguage() const { return LanguageWord & 0x0F; }
    QString GetLanguageText() const;
    int GetSessionCount() const { return m_sessions.Count(); }

    // Sets every session's row count (channel 0's values in it, plus its header row) and
    // returns the rows of the selected sessions.
    qint64 CountRows();

    // The data file. Stream() is the open file or null.
    quint16 OpenFile(const QString &FileName, bool ReadOnly);
    quint16 LoadFromStream();
    // Reads a data file from any device (start at position 0); the device's own file is not
    // touched.
    quint16 LoadFromStream(QIODevice &Stream);
    void ReadData(ValueReader &Reader);
    void WriteData(ValueWriter &Writer) const;
    void SaveToStream(QIODevice &Stream);
    // Both replace the file whole (a new file beside it takes its name) and keep the new one
    // open and locked. A failure (CreateFile, WriteFile, naming the file) leaves the old file
    // as it was and the device with its data, its file and its modified flag.
    void Save();
    void SaveToFile(const QString &FileName);
    void CloseFile();
    QFile *Stream() const { return m_stream.get(); }

    // ---- Table rows -----------------------------------------------------------------------
    // The table services (cells, header cells, columns, scaling, aliases, session and sensor
    // lines) are TDevice methods in DevdatTable.cpp; declare them in this section.
    //
    // Data rows run over the selected sessions in list order. LocateRow finds the session that
    // holds a data row in O(log sessions) from the running totals of the selected sessions'
    // row counts; the totals follow CountRows and every change of a session's selection.
    // Returns false for a row outside 0 .. total - 1.
    bool LocateRow(qint64 Row, int &SessionIndex, qint32 &LocalRow) const;

    // ---- Table services (DevdatTable.cpp, DevdatExport.cpp) --------------------------------
    // The logged data as one table: a column per channel in the display order, a header row
    // per selected session followed by a row per value of channel 0 in it. Display columns
    // run from 0 (always channel 0's texts) to GetChannelCount() - 1; data rows from 0, without
    // the HeaderRowCount() title rows. Cell texts are 8-bit Windows-1252 bytes, as exported;
    // the views decode them with fromCp1252.

    // The column widths of a table grid, so that the model needs no widgets.
    class IColumnWidths
    {
    public:
        virtual ~IColumnWidths() = default;
        virtual int ColCount() const = 0;
        virtual int ColWidth(int Col) const = 0;
        virtual void SetColWidth(int Col, int Width) = 0;
    };

    int GetChannelCount() const;
    // Channels at list indices 1 and up whose channel type is 1 (measured values).
    int GetValueChannelCount() const;
    // 3 when any channel has an alias (alias, kind and unit rows), else 2.
    int HeaderRowCount() const;
    // The channel shown in display column Col; null outside the table.
    TDLSpHead *GetChannelAt(int Col) const;
    TDLSpHead *GetChannel(int Col) const;
    bool GetModified() const { return Modified; }

    // Level: text style (0 normal, 1 fault, 2-4 alarm 1-3, 6 head); Align: 'C' centred, 'N'
    // numeric. A row outside the table gives an empty text and Level 0, Align unchanged.
    void GetCell(int Col, int Row, int &Level, char &Align, QByteArray &Text) const;
    // The same cell as the screen shows it: the texts straight from the locale, so that
    // characters outside Windows-1252 (a Japanese date) survive.
    void GetCellText(int Col, int Row, int &Level, char &Align, QString &Text) const;
    // The number behind a cell for the graph; a row outside the table changes nothing.
    void GetCellValue(
        int Col, int Row, double &Value, int &Status, int &ValueType, int &Decimals) const;
    // Kind 0 alias, 1 kind name, 2 unit name; Style 7 while scaled, else 6; ColorIndex the
    // curve colour of an active channel, else 0.
    void GetHeaderCell(int Col, int Kind, int &Style, int &ColorIndex, QByteArray &Text) const;
    void GetHeaderCellText(int Col, int Kind, int &Style, int &ColorIndex, QString &Text) const;
    // Local row Index (1 and up) of the session numbered SessionNo.
    void GetValueText(
        qint32 SessionNo, int Col, int Index, QByteArray &Text, int &ValueType, int &Status) const;
    void GetValue(qint32 SessionNo, int Col, int Index, double &Value, int &ValueType, int &Status,
        int &Decimals) const;

    // Takes the grid's widths (when a grid is given), restores the default column order (with
    // PlaceFixed, a last place column right after column 0) and gives the grid the widths of
    // the columns now shown. Sets the modified flag.
    void ResetColumnOrder(IColumnWidths *Grid);
    // The grid's widths into the channels shown; the modified flag when one changed.
    void StoreColumnWidths(const IColumnWidths *Grid);
    // The stored width of the channel shown in Col (1 and up); a place column gives Default
    // while it has none or when Force is set.
    int GetColumnWidth(int Col, int Default, bool Force) const;
    // Moves display column FromCol to ToCol as a grid column move does.
    void MoveColumn(int FromCol, int ToCol);

    bool CanScale(int Col) const;
    void GetScaling(
        int Col, int &Decimals, int &UnitNo, QString &FactorText, QString &OffsetText) const;
    // Reads both numbers first (locale's decimal separator): a text that is not a number
    // throws EDevdatError NotAFloat and changes nothing.
    void SetScaling(int Col, QByteArrayView Alias, int Decimals, int UnitNo,
        const QString &FactorText, const QString &OffsetText);
    void ClearScaling(int Col);
    void GetAlias(int Col, QByteArray &S) const;
    // By list index: "<device id>-<IdMajor, 3 digits>-<IdMinor, 3 digits>".
    void GetChannelId(int Index, QByteArray &S) const;
    void GetAliasAt(int Index, QByteArray &S) const;
    void SetAliasAt(int Index, QByteArrayView S);

    // Sessions by 1-based index in list order: start, Tab, stop, Tab, place.
    void GetSessionLine(int Index, QString &S) const;
    bool GetSessionSelected(int Index) const;
    void SetSessionSelected(int Index, bool Value);
    // Per sensor its name, and 14 lines (gas, unit, range from and to, alarms 1-3, type code,
    // serial number, calibration deviation with "%", production and calibration date, STEL,
    // TWA) appended to Values.
    void GetSensorInfo(QStringList &Names, QStringList &Values) const;

    // Writes the table as text: every field followed by Separator, lines ending in CR LF, the
    // cell bytes unquoted. A file that cannot be created or written throws EDevdatError
    // (CreateFile, WriteFile); what was written before stays.
    void ExportText(const QString &FileName, char Separator);

private:
    friend class TDlSession;
    void rowIndexChanged() { m_rowIndexValid = false; }
    void rebuildRowIndex() const;
    void attachStream(std::unique_ptr<QFile> stream);
    void replaceFile(const QString &FileName);

    SortedTextList<TSensor> m_sensors;
    TSpHeadList m_channels;
    SortedTextList<TDlSession> m_sessions;
    std::unique_ptr<QFile> m_stream;
    QString m_fileName; // the name m_stream was opened or saved under

    // Running totals: m_rowEnd[i] = rows of the selected sessions 0 .. i.
    mutable std::vector<qint64> m_rowEnd;
    mutable bool m_rowIndexValid = false;
};
