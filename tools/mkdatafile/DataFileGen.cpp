/*
 * Builds a complete device in memory, filled with repeatable made-up measurement data, from the
 * settings in a DataFileShape. makeDevice sets the identity and sensors, works out the sorted
 * table columns, adds the sessions and hands their start times to a ChannelMaker, which turns each
 * column into a channel with one block of values per session. The maker's random generator and
 * counters run on from channel to channel, so the order of the columns and of the draws determines
 * the data. Sensor limits and the alarm bits of the readings come from the same two functions.
 */
#include "DataFileGen.h"

#include "Devdat.h"
#include "Tools.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace {

// What a column of the table is; the first column is the time or the index.
enum class Role { First, Value, Event, Signal, Place };

struct Column
{
    // Decides the column's place in the table; of several columns with an equal key only one is
    // kept.
    qint32 key;
    Role role;
    // Consulted for Value columns only: 2 makes texts, 3 integers and other types floating-point
    // numbers.
    int valueType;
};

// Repeats a list as often as needed: with two entries, i = 3 gives the second one. i must not be
// negative, and an empty list gives the fallback.
int pick(const QList<int> &list, int i, int fallback)
{
    return list.isEmpty() ? fallback : list.at(i % list.size());
}

// The alarm limits of sensor (and value channel) i, as --limits gives them.
double alarm1Of(int i)
{
    return 10.0 * (i + 1);
}

double alarm2Of(int i)
{
    return 20.0 * (i + 1);
}

void describeDevice(TDevice &device, const DataFileShape &shape)
{
    device.DeviceId = QByteArrayView("VT73-0042");
    // The escapes are single Latin-1 bytes, so the text is not valid UTF-8.
    device.User = "Gr\xfc\xdf Gott";
    device.Serial = 4711;
    device.Version = 312;
    // The low four bits carry the language and the top bit says that an info text is present:
    // language 7 gives 0x0007, or 0x8007 with a text.
    device.LanguageWord = static_cast<quint16>(shape.language & 0x0F);
    if (!shape.info.isEmpty()) {
        device.LanguageWord |= 0x8000;
        device.Info = shape.info;
    }
}

void addSensors(TDevice &device, const DataFileShape &shape)
{
    for (int i = 0; i < shape.sensors; ++i) {
        auto sensor = std::make_unique<TSensor>();
        // Six slots share one number, numbers counting from 1 and slots from 0: sensor 7 gets
        // number 2, slot 1.
        sensor->Number = i / 6 + 1;
        sensor->Slot = static_cast<quint16>(i % 6);
        sensor->Model = QByteArrayView(i % 2 == 0 ? "Vt73" : "Vt31");
        sensor->GasNo = static_cast<quint16>(pick(shape.gases, i, 1));
        sensor->UnitNo = static_cast<quint16>(pick(shape.units, i, 1));
        sensor->Language = static_cast<quint16>(shape.language);
        sensor->Resolution = -1;
        sensor->Decimals = 1;
        sensor->RangeFrom = 0.0;
        sensor->RangeTo = 100.0 * (i + 1);
        if (shape.limits) {
            // Every sensor gets the three alarm flags, but only those with an even index the flags
            // for Stel and Twa, although both values are filled in for all.
            sensor->Flags |= TSensor::FlagAlarm1 | TSensor::FlagAlarm2 | TSensor::FlagAlarm3
                | (i % 2 == 0 ? TSensor::FlagStel | TSensor::FlagTwa : 0);
            sensor->Alarm1 = alarm1Of(i);
            sensor->Alarm2 = alarm2Of(i);
            sensor->Alarm3 = 0.0; // equal to the range start: shown as not set
            sensor->Stel = 15.5;
            sensor->Twa = 5.25;
        }
        if (shape.sensorData) {
            sensor->Flags |= TSensor::FlagSensorData;
            sensor->TypeCode = static_cast<quint16>(1200 + i);
            sensor->SerialNo = static_cast<quint16>(30000 + i);
            sensor->ProductionDate = 45000.0 + 693594.0 + i;
            sensor->CalibrationDate = 45300.5 + 693594.0;
            sensor->CalReference = 50.0;
            sensor->CalValue = 49.0 + i;
        }
        device.AddSensor(std::move(sensor));
    }
}

// The first column, the value channels, then the special kinds, in the ascending order of their
// keys that the channel list keeps (the first column stays first: its type is 0).
std::vector<Column> tableColumns(const DataFileShape &shape)
{
    std::vector<Column> columns;
    columns.push_back(
        { TDLSpHead::MakeKey(0, shape.timeColumn ? KindTime : 0, 0, 0, 0), Role::First, 3 });
    for (int i = 0; i < shape.valueChannels; ++i) {
        // Gas and unit repeat once their lists run out, so the last two arguments give each
        // channel its own pair: i = 33 yields 2 and 1.
        const qint32 key = TDLSpHead::MakeKey(
            1, pick(shape.gases, i, 1), pick(shape.units, i, 1), i / 32 + 1, i % 32);
        columns.push_back({ key, Role::Value, pick(shape.valueTypes, i, 1) });
    }
    if (shape.event)
        columns.push_back({ TDLSpHead::MakeKey(1, KindEvent, 0, 0, 1), Role::Event, 3 });
    if (shape.signal)
        columns.push_back({ TDLSpHead::MakeKey(1, KindSignal, 0, 0, 2), Role::Signal, 3 });
    if (shape.place)
        columns.push_back({ TDLSpHead::MakeKey(1, KindPlace, 0, 0, 3), Role::Place, 2 });
    // Sorting has to come first because std::unique drops only neighbouring duplicates. As the
    // sort is stable, the column that was added first survives among equal keys.
    std::stable_sort(columns.begin(), columns.end(),
        [](const Column &a, const Column &b) { return a.key < b.key; });
    columns.erase(std::unique(columns.begin(), columns.end(),
                      [](const Column &a, const Column &b) { return a.key == b.key; }),
        columns.end());
    return columns;
}

// The sessions follow each other with an hour between them; their start times.
std::vector<qint32> addSessions(TDevice &device, const DataFileShape &shape)
{
    std::vector<qint32> starts;
    for (int s = 0; s < shape.sessions; ++s) {
        auto session = std::make_unique<TDlSession>();
        // With 10 rows 60 s apart, sessions start 600 + 3600 = 4200 s from each other.
        session->Start = FirstSessionStart + s * (shape.rows * shape.interval + 3600);
        // The time of the last row, not the end of its interval: 10 rows of 60 s stop 540 s after
        // the start. Without rows qMax keeps the stop from falling before the start.
        session->Stop = session->Start + qMax(0, shape.rows - 1) * shape.interval;
        session->SessionNo = s + 1;
        session->Place
            = QByteArray("Ort ") + (s % 2 ? "M\xfchle" : "Halle ") + QByteArray::number(s);
        session->SetSelected(true);
        starts.push_back(session->Start);
        device.AddSession(std::move(session));
    }
    return starts;
}

// A value channel's readings through one session, as an instrument logs them: a level that
// drifts slowly, a little noise, and now and then a peak that passes the alarm limits.
class Readings
{
public:
    // Draws the curve's shape from a generator of its own, seeded from channel, session and seed,
    // so the shape does not depend on how many numbers other channels have used. At least one row
    // is assumed, because at() divides by the row count.
    Readings(int valueIndex, int session, int rows, quint32 seed)
        : m_alarm1(alarm1Of(valueIndex))
        , m_rows(std::max(rows, 1))
    {
        std::mt19937 random(seed * 7919u + quint32(valueIndex) * 131u + quint32(session));
        const auto uniform = [&random](double from, double to) {
            return std::uniform_real_distribution<double>(from, to)(random);
        };
        m_phase1 = uniform(0, 2 * std::numbers::pi);
        m_phase2 = uniform(0, 2 * std::numbers::pi);
        // A session has a peak past the limit in every third channel, the others only rise a
        // little for a while.
        const bool alarm = (valueIndex + session) % 3 == 0;
        // The sum must be divisible by 3 and by 2: a sum of 6 aims beyond the second limit, a sum
        // of 3 only beyond the first.
        const bool high = alarm && (valueIndex + session) % 2 == 0; // past the second limit too
        // Alarm peaks are narrow and the others broad: 1000 rows give widths of 20 and 100. The
        // minimum of 2 keeps a peak from vanishing between rows in short sessions.
        m_width = std::max(2.0, m_rows / (alarm ? 50.0 : 10.0));
        // The second limit is twice the first, hence factors above 2 for a high peak. The braces
        // evaluate from left to right, so the centre is drawn before the height; swapping them
        // changes the data.
        m_peak = { uniform(0.15, 0.85) * m_rows,
            m_alarm1
                * (high         ? uniform(2.05, 2.3)
                        : alarm ? uniform(1.1, 1.5)
                                : uniform(0.5, 0.7)) };
    }

    double at(int row, std::mt19937 &random) const
    {
        const double t = double(row) / m_rows;
        // The base level is 0.3 of the first limit, and the two waves and the noise move it by at
        // most 0.24, so without a peak it stays between 0.06 and 0.54. The noise takes one number
        // per call from the caller's generator.
        double value = m_alarm1
            * (0.3 + 0.15 * std::sin(2 * std::numbers::pi * 0.7 * t + m_phase1)
                + 0.08 * std::sin(2 * std::numbers::pi * 2.3 * t + m_phase2)
                + 0.01 * (double(random() % 2001) / 1000.0 - 1.0));
        const double d = (row - m_peak.first) / m_width;
        // The mean level is subtracted so that the top comes out near the chosen height instead of
        // on top of the base. A peak that is not an alarm reaches at most 0.7 + 0.24 = 0.94 of the
        // first limit.
        value += (m_peak.second - 0.3 * m_alarm1) * std::exp(-d * d);
        return std::max(0.0, value);
    }

private:
    double m_alarm1;
    double m_rows;
    double m_phase1 = 0;
    double m_phase2 = 0;
    std::pair<double, double> m_peak; // its centre row and its top
    double m_width = 2; // rows from the centre to where it has fallen by two thirds
};

// The channels and their values, drawn in one random sequence in the order of the columns.
class ChannelMaker
{
public:
    ChannelMaker(const DataFileShape &shape, std::vector<qint32> starts)
        : m_shape(shape)
        , m_starts(std::move(starts))
        , m_random(shape.seed)
    {
    }

    // Must be called once per column in table order, since each call moves the random sequence and
    // the counters on.
    std::unique_ptr<TDLSpHead> make(const Column &column, int position)
    {
        auto channel = describeChannel(column, position);
        for (int s = 0; s < m_shape.sessions; ++s)
            channel->AddSession(sessionData(column, s));
        // Advanced only after the sessions are filled, because the alias, the scaling, the curve
        // and the alarm limits all use the current index. It counts value channels in sorted
        // order, which can differ from the order in which tableColumns made them.
        if (column.role == Role::Value)
            ++m_valueIndex;
        return channel;
    }

private:
    // The remainder lies between 0 and 99, so 0 percent is never true and 100 always is; either
    // way one number is drawn.
    bool chance(int percent) { return static_cast<int>(m_random() % 100) < percent; }

    std::unique_ptr<TDLSpHead> describeChannel(const Column &column, int position) const
    {
        auto channel = std::make_unique<TDLSpHead>(column.key);
        channel->Position = position;
        channel->Language = static_cast<quint16>(m_shape.language);
        channel->Decimals = column.role == Role::Value ? m_shape.decimals : 0;
        // Colours, widths and symbols cycle through 16, 3 and 6 values counted from 1: position 17
        // gets colour 2, width 3 and symbol 6.
        channel->SetColorIndex(position % 16 + 1);
        channel->SetLineWidth(position % 3 + 1);
        channel->SetSymbol(position % 6 + 1);
        channel->SetPenStyle(0);
        channel->Active = column.role == Role::Value && column.valueType == 1;
        if (column.role != Role::Value)
            return channel;
        if (m_shape.aliases)
            channel->SetAlias("Kanal " + QByteArray::number(m_valueIndex + 1));
        // Every second value channel is scaled, starting with index 1, and that one alone also
        // gets a fixed axis range. The scaled unit is the next entry of the unit list.
        if (m_shape.scaling && m_valueIndex % 2 == 1) {
            channel->SetScaling(
                pick(m_shape.units, m_valueIndex + 1, 1), m_shape.decimals + 1, 1.5, -2.25);
            if (m_valueIndex == 1) {
                channel->ScaleMode = 2;
                channel->SetAxisRange(-10.0, 250.0);
            }
        }
        return channel;
    }

    std::unique_ptr<TSessionDat> sessionData(const Column &column, int s)
    {
        auto data = std::make_unique<TSessionDat>();
        data->Name = HexKey4(s + 1);
        data->Values.SetCapacity(m_shape.rows);
        // Text columns cannot follow a curve and take the addValue path even when readings are
        // asked for.
        const bool readings
            = m_shape.readings && column.role == Role::Value && column.valueType != 2;
        // Built even when it goes unused; this leaves m_random untouched, as the curve has its own
        // generator.
        const Readings curve(m_valueIndex, s, m_shape.rows, m_shape.seed);
        for (int r = 0; r < m_shape.rows; ++r) {
            // An index column's values are the row keys the other channels are found under,
            // so with an index every value's time is the index.
            const qint32 time = m_shape.timeColumn
                ? m_starts[static_cast<size_t>(s)] + r * m_shape.interval
                : r + 1;
            // Gaps occur in value channels only, so the first column keeps a row for every time.
            // With a percentage of 0 the test stops before chance() and draws nothing.
            if (column.role == Role::Value && m_shape.sparsePercent > 0
                && chance(m_shape.sparsePercent))
                continue;
            if (readings)
                addReading(*data, column, time, curve.at(r, m_random));
            else
                addValue(*data, column, time, r);
        }
        return data;
    }

    void addValue(TSessionDat &data, const Column &column, qint32 time, int r)
    {
        // About one value in five gets random status bits, limited to the top bit and the low
        // five. The first column keeps status 0, and no number is drawn when statuses are off.
        const quint16 status = m_shape.statuses && column.role != Role::First && chance(20)
            ? static_cast<quint16>(m_random() & 0x801F)
            : 0;
        if (column.role == Role::Place || (column.role == Role::Value && column.valueType == 2)) {
            // Every seventh row names another place, beginning with row 0. The literal is split
            // after \xdf because the following e is a hexadecimal digit and would become part of
            // the escape.
            QByteArray text = column.role == Role::Place ? (r % 7 == 0 ? QByteArray("Stra\xdf"
                                                                                    "e ")
                                          + QByteArray::number(r)
                                                                       : QByteArray("Halle"))
                                                         : "Text \xe9\xe8 " + QByteArray::number(r);
            data.Values.AddText(time, status, std::move(text));
            return;
        }
        TDLValue value;
        value.SetTime(time);
        value.SetStatus(status);
        switch (column.role) {
        case Role::First:
            // Without a time column the value is the row number from 1, the same number that
            // serves as its time.
            value.SetInteger(m_shape.timeColumn ? time : r + 1);
            break;
        case Role::Event:
            value.SetInteger(static_cast<qint32>(m_random() % 64));
            break;
        case Role::Signal:
            value.SetInteger(chance(30) ? 0x20 : 0);
            break;
        default:
            // Integers run from -100000 to 99999. Given numbers are used in turn, otherwise the
            // floats run from -100 to 899.999 in steps of 0.001.
            if (column.valueType == 3)
                value.SetInteger(static_cast<qint32>(m_random() % 200000) - 100000);
            else if (!m_shape.numbers.isEmpty())
                value.SetFloat(m_shape.numbers.at(m_nextNumber++ % m_shape.numbers.size()));
            else
                value.SetFloat(static_cast<double>(m_random() % 1000000) / 1000.0 - 100.0);
            break;
        }
        data.Values.Add(value);
    }

    // A reading, rounded as the channel shows it, with the alarm bits of the limits it passes.
    void addReading(TSessionDat &data, const Column &column, qint32 time, double reading)
    {
        // With two decimals the step is 0.01: 12.346 becomes 1235 steps, that is 12.35. Integer
        // channels round to whole numbers.
        const double step = column.valueType == 3 ? 1.0 : std::pow(10.0, -m_shape.decimals);
        reading = std::round(reading / step) * step;
        quint16 status = 0;
        // Compared after rounding, so the bits fit the stored value: with a limit of 10 and one
        // decimal, 10.04 is stored as 10.0 and sets no bit. In the first channel 21 passes both
        // limits and gives 0x6.
        if (reading > alarm1Of(m_valueIndex))
            status |= 0x2;
        if (reading > alarm2Of(m_valueIndex))
            status |= 0x4;
        TDLValue value;
        value.SetTime(time);
        value.SetStatus(status);
        if (column.valueType == 3)
            value.SetInteger(static_cast<qint32>(std::lround(reading)));
        else
            value.SetFloat(reading);
        data.Values.Add(value);
    }

    // Held by reference, so the shape must outlive the maker; in makeDevice it belongs to the
    // caller.
    const DataFileShape &m_shape;
    const std::vector<qint32> m_starts;
    std::mt19937 m_random;
    int m_valueIndex = 0;
    // Runs on across sessions and channels, so the given numbers continue where the previous block
    // stopped; rows left out as gaps use none.
    qsizetype m_nextNumber = 0;
};

} // namespace

std::unique_ptr<TDevice> makeDevice(const DataFileShape &shape)
{
    auto device = std::make_unique<TDevice>();
    describeDevice(*device, shape);
    addSensors(*device, shape);
    const std::vector<Column> columns = tableColumns(shape);
    // The sessions are added while this argument is evaluated, so they are in the device before
    // its first channel, and their start times supply the row times.
    ChannelMaker channels(shape, addSessions(*device, shape));
    for (size_t c = 0; c < columns.size(); ++c)
        device->AddChannel(channels.make(columns[c], static_cast<int>(c)));
    // Counting has to wait until all channels and their values are in place.
    device->CountRows();
    // Cleared last, so nothing done while building leaves the new device marked as changed.
    device->Modified = false;
    return device;
}
