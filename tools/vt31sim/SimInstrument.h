// The simulated instrument: its objects, its datalogger and its side of the native protocol.
// It knows nothing of ports or timing; the program (and the bus station) put it on a line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>
#include <functional>
#include <optional>

namespace vt31sim {

// Mode numbers of the native protocol (top 3 bits of the mode/length word).
enum SimMode : quint8 {
    ModeRead = 1, // read an object; the data select what (set index, list codes, block letter)
    ModeWrite = 2, // write an object; no data resets it to the instrument's defaults
    ModeCommand = 3, // recorder commands, key presses
    ModeData = 4, // reply carrying an object's data
    ModeAck = 5, // reply acknowledging a write or command
};

// Object numbers the instrument answers.
enum SimObject : quint8 {
    ObjDeviceInfo = 1,
    ObjClock = 3,
    ObjSetUp = 4,
    ObjLimitSet = 5,
    ObjNameList = 6,
    ObjFirstSensor = 10, // 10 + channel, channels 0 to 9 (only 0 to 7 can be fitted)
    ObjRecorderOptions = 20,
    ObjRecorder = 21,
    ObjOnline = 30,
    ObjKey = 40,
};

// Data lengths of the instrument's objects.
constexpr int DeviceInfoLength = 35;
constexpr int SetUpLength = 96;
constexpr int LimitSetLength = 19;
constexpr int ListEntryLength = 17;
constexpr int RecorderOptionsLength = 18;
constexpr int OnlineLength = 88;
constexpr int SensorLengthA = 68;
constexpr int SensorLengthB = 40;
constexpr int LimitSetCount = 34;
constexpr int SensorSlots = 8;
constexpr int MaxData = 290; // data bytes a frame can carry
constexpr int BlockPayload = MaxData - 2; // recorder block without its block number

// One request or reply at record level: what the bus station passes on and gets back.
struct SimRecord
{
    quint8 obj = 0;
    quint8 mode = 0;
    QByteArray data;
};

// One channel of a recorded session.
struct LoggedChannel
{
    quint8 loggerObject = 0; // 1 to 8: the value of sensor channel loggerObject - 1
    quint8 gas = 0;
    quint8 unit = 0;
    qint8 exponent = 0;
};

// One sample: the values of all channels of the session at one time.
struct LoggedSample
{
    qint32 time = 0; // instrument seconds
    quint8 flags
        = 0; // bits 0-4 events (on, service, thresholds, no pump, calibration), bit 5 signal
    QList<quint16> status; // per channel: bit 0 fault, bits 1-3 alarms 1-3, bit 4 STEL, bit 5 TWA
    QList<qint16> mantissa; // per channel: value = mantissa x 10^exponent
};

struct LoggedSession
{
    qint32 start = 0;
    qint32 stop = 0;
    quint8 placeCode = 0;
    QByteArray place; // the location's name as the instrument logged it (at most 15 bytes)
    quint16 interval = 0;
    QList<LoggedChannel> channels;
    QList<LoggedSample> samples;
};

struct DataloggerOptions
{
    int sessions = 2; // recorded sessions
    int channels = 3; // logged sensor channels (the first fitted ones), 0 to 8
    int length = 20; // samples per session
    int interval = 10; // seconds between samples
    qint32 firstStart = 1'000'000'000; // instrument seconds of the first session's start
    int capacityBlocks = 2000; // memory size, for the percentage in object 20
};

struct SimOptions
{
    QByteArray deviceId = "VT31";
    quint16 firmware = 214; // 209 to 213 give the short sensor records
    qint32 serial = 4711;
    quint8 language = 1; // 0 German, 1 English
    int sensors = 4; // fitted sensors, channels 0 to sensors - 1 (at most 8)
    DataloggerOptions logger;
    bool badNativeChecksum = false; // every native reply carries a wrong checksum
    bool stayOffAfterKeyOff = false; // after key OFF the instrument answers nothing more
};

class SimInstrument
{
public:
    explicit SimInstrument(const SimOptions &options = {});

    // Record level: one request in, the instrument's reply out, or none when it stays silent
    // (unknown object, malformed request, switched off).
    std::optional<SimRecord> handleRequest(quint8 obj, quint8 mode, const QByteArray &data);

    // Native level: request bytes in (any split, garbage allowed), reply frames out.
    QByteArray feed(const QByteArray &bytes);

    // Native frames (also used by tests to build and check frames independently of the driver).
    static QByteArray encodeFrame(bool request, quint8 obj, quint8 mode, const QByteArray &data);
    static quint16 nativeChecksum(const char *bytes, int length);

    // The instrument clock: instrument seconds now. Defaults to the PC's local time plus the
    // offset that set-clock requests leave; a test may fix it.
    void setClockSource(std::function<qint32()> now);
    qint32 instrumentTime() const;

    void setBadNativeChecksum(bool on) { m_options.badNativeChecksum = on; }
    const SimOptions &options() const { return m_options; }

    // What the instrument holds (current data of each object, as it would answer them).
    QByteArray deviceInfo() const { return m_deviceInfo; }
    QByteArray setUp() const { return m_setUp; }
    QByteArray limitSet(int index) const;
    QByteArray sensorRecord(int channel) const; // empty when not fitted
    QByteArray recorderOptions() const;
    QByteArray listEntry(quint8 code) const; // 17 bytes, empty for a code without entry
    QByteArray onlineData() const;

    // Replaces what the instrument holds, for tests of records it would not send by itself.
    // The data go out as given, whatever their length; an empty sensor record means no sensor.
    void setSensorRecord(int channel, const QByteArray &data);
    void setLimitSet(int index, const QByteArray &data);
    void setSetUp(const QByteArray &data) { m_setUp = data; }
    // The online reply from now on (none: the instrument's own readings again).
    void setOnlineData(std::optional<QByteArray> data) { m_onlineOverride = std::move(data); }

    // The datalogger: its sessions and the read-out blocks that encode them.
    const QList<LoggedSession> &loggedSessions() const { return m_sessions; }
    QList<QByteArray> recorderBlocks() const; // data of each block reply, block number included
    bool recording() const { return m_recording; }

    // What happened on the line.
    struct KeyPress
    {
        quint8 key;
        quint8 press;
    };
    const QList<KeyPress> &keyPresses() const { return m_keys; }
    const QList<SimRecord> &requests() const { return m_requests; } // every request received
    bool switchedOff() const { return m_off; }
    int clockSets() const { return m_clockSets; }

private:
    void resetDeviceInfo();
    void resetSetUp();
    void resetLimitSets();
    void resetLists();
    void resetRecorderOptions();
    void buildSensors();
    void generateLog();
    std::optional<SimRecord> read(quint8 obj, const QByteArray &data);
    std::optional<SimRecord> write(quint8 obj, const QByteArray &data);
    std::optional<SimRecord> command(quint8 obj, const QByteArray &data);
    void feedByte(quint8 byte, QByteArray &out);

    SimOptions m_options;
    std::function<qint32()> m_now;
    qint32 m_clockOffset = 0;
    QByteArray m_deviceInfo;
    QByteArray m_setUp;
    std::array<QByteArray, LimitSetCount> m_limitSets;
    std::array<QByteArray, SensorSlots> m_sensors;
    std::array<QByteArray, 256> m_names; // entries by code (locations 0-99, users 200-209)
    QByteArray m_recorderOptions;
    QList<LoggedSession> m_sessions;
    QList<QByteArray> m_blocks;
    int m_nextBlock = -1; // index of the next block to send, -1 before 'S'
    bool m_recording = true;
    bool m_off = false;
    int m_clockSets = 0;
    QList<KeyPress> m_keys;
    QList<SimRecord> m_requests;
    QByteArray m_rx; // native request being received
    std::optional<QByteArray> m_onlineOverride;
};

} // namespace vt31sim
