// A read-out file written by the driver, opened again as a data file: the device, its
// sensors, sessions, channels and every value are what the simulated instrument logged.
#include "Devdat.h"
#include "DriverTestSupport.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace drivertest;
using vt31sim::SimOptions;

namespace {

// These four share the kind field with the gas numbers of the measuring channels, so channelOf can
// look up both sorts of column.
constexpr int KindEvent = 1020;
constexpr int KindSignal = 1021;
constexpr int KindTime = 1022;
constexpr int KindPlace = 1023;

// Scales a logged mantissa as the instrument means it: 1234 with exponent -2 gives 12.34, and 5
// with exponent 2 gives 500.
double expectedValue(int mantissa, int exponent)
{
    return exponent < 0 ? mantissa / std::pow(10.0, -exponent)
                        : mantissa * std::pow(10.0, exponent);
}

// Kind, unit and major id must all match. The defaults of 0 suit the four fixed columns, while a
// gas channel needs its unit and logger object as well. The channel found still belongs to the
// device.
const TDLSpHead *channelOf(const TDevice &device, int kind, int unit = 0, int idMajor = 0)
{
    for (int i = 0; i < device.Channels().Count(); ++i) {
        const TDLSpHead *c = device.Channels()[i];
        if (c->GetKind() == kind && c->GetUnitNo() == unit && c->GetIdMajor() == idMajor)
            return c;
    }
    return nullptr;
}

QString readOutFile(Line &line)
{
    // The data directory is set before DlToFile runs, so that a path built from it falls under the
    // test's home directory. The setting holds for the whole process.
    qputenv("XDG_DATA_HOME", QFile::encodeName(testenv::homeDir() + QStringLiteral("/readout")));
    ReadOut readOut(line, "USER 3");
    // The buffer starts zeroed, so if no name is written the path comes out empty, which the
    // caller asserts against. The read-out's buffers end with this function and only the file
    // carries the data on.
    char name[261] = {};
    DlToFile(&readOut.params, readOut.blocks.first(), name);
    return QFile::decodeName(QByteArray(name));
}

} // namespace

TEST(DlToFileDevice, OpensWithEverySessionChannelAndValueTheInstrumentLogged)
{
    struct Case
    {
        int sessions;
        int channels;
        int length;
        quint16 firmware;
    };
    // Firmware 214 covers the long sensor record and 211 the short one. The third case logs a
    // session without samples, which must still open as a session.
    for (const Case &c :
        { Case { 3, 3, 25, 214 }, Case { 2, 8, 40, 211 }, Case { 1, 1, 0, 214 } }) {
        SCOPED_TRACE(testing::Message() << c.sessions << " sessions, " << c.channels
                                        << " channels, " << c.length << " samples");
        SimOptions options;
        options.sensors = 8;
        options.firmware = c.firmware;
        options.logger.sessions = c.sessions;
        options.logger.channels = c.channels;
        options.logger.length = c.length;
        Line line(options);
        const QString path = readOutFile(line);
        ASSERT_FALSE(path.isEmpty());

        TDevice device;
        ASSERT_EQ(device.OpenFile(path, false), TDevice::OpenOk);
        EXPECT_EQ(device.GetDeviceId(), "VT31");
        EXPECT_EQ(device.GetUser(), "USER 3");
        EXPECT_EQ(device.Serial, options.serial);
        EXPECT_EQ(device.GetVersion(), c.firmware);
        EXPECT_EQ(device.GetLanguage(), options.language);
        EXPECT_EQ(device.Sensors().Count(), 8);
        for (int i = 0; i < device.Sensors().Count(); ++i) {
            const TSensor *s = device.Sensors().Object(i);
            // The sensor's own slot selects the record to compare with, so the order of the
            // device's sensor list does not matter.
            const QByteArray rec = line.sim.sensorRecord(s->GetSlot());
            // The gas number is at byte 25 in the long record and 17 in the short one. Testing for
            // 214 alone is enough because the cases use no other long-record version.
            EXPECT_EQ(s->GetGasNo(), quint8(rec[c.firmware == 214 ? 25 : 17]));
        }

        // Channel 0 is the time column; the place column is the last one.
        ASSERT_EQ(device.Channels().Count(), 4 + c.channels);
        EXPECT_EQ(device.Channels()[0]->GetKind(), KindTime);
        EXPECT_EQ(device.Channels()[device.Channels().Count() - 1]->GetKind(), KindPlace);

        const auto &logged = line.sim.loggedSessions();
        // Stops before Session(i) could be asked for a session the file does not have.
        ASSERT_EQ(device.GetSessionCount(), logged.size());
        for (int i = 0; i < logged.size(); ++i) {
            const auto &s = logged[i];
            SCOPED_TRACE(testing::Message() << "session " << i);
            const TDlSession *session = device.Session(i); // sessions stand by start time
            EXPECT_EQ(session->Start, s.start);
            EXPECT_EQ(session->Stop, s.stop);
            EXPECT_EQ(session->GetPlace(), s.place);
            EXPECT_TRUE(session->GetSelected());
            // The number is taken from the opened session instead of being derived from i, since
            // the channels file their values under it.
            const qint32 no = session->GetNumber();

            // The spelled-out return type makes this hand back a reference; a deduced one would
            // copy the list. The static empty list gives a channel without data for this session
            // something to refer to, so its count reads 0.
            auto values = [&](const TDLSpHead *c) -> const TValueList & {
                const TSessionDat *dat = c->FindSession(no);
                static const TValueList none;
                return dat ? dat->Values : none;
            };
            const TValueList &times = values(channelOf(device, KindTime));
            const TValueList &events = values(channelOf(device, KindEvent));
            const TValueList &signal = values(channelOf(device, KindSignal));
            const TValueList &places = values(channelOf(device, KindPlace));
            // The four fixed columns must have one value per sample, which also makes the shared
            // index k valid in all of them.
            ASSERT_EQ(times.Count(), s.samples.size());
            ASSERT_EQ(events.Count(), s.samples.size());
            ASSERT_EQ(signal.Count(), s.samples.size());
            ASSERT_EQ(places.Count(), s.samples.size());
            for (int k = 0; k < s.samples.size(); ++k) {
                const auto &sample = s.samples[k];
                EXPECT_EQ(times[k].GetTime(), sample.time);
                // The time column holds the sample time twice, as the time stamp and as the
                // integer value.
                EXPECT_EQ(times[k].GetInteger(), sample.time);
                // Flags 0x2A split into event 10 and signal 32, because the signal bit keeps its
                // place.
                EXPECT_EQ(events[k].GetInteger(), sample.flags & 0x1F);
                EXPECT_EQ(signal[k].GetInteger(), sample.flags & 0x20);
                EXPECT_EQ(places[k].GetValueType(), 2);
                EXPECT_EQ(places[k].GetText(), s.place);
            }
            for (int j = 0; j < s.channels.size(); ++j) {
                const auto &lc = s.channels[j];
                const TDLSpHead *channel = channelOf(device, lc.gas, lc.unit, lc.loggerObject);
                ASSERT_NE(channel, nullptr) << "channel " << j;
                EXPECT_EQ(channel->GetChannelType(), 1);
                const TValueList &v = values(channel);
                ASSERT_EQ(v.Count(), s.samples.size());
                for (int k = 0; k < s.samples.size(); ++k) {
                    EXPECT_EQ(v[k].GetTime(), s.samples[k].time);
                    EXPECT_EQ(v[k].GetValueType(), 1);
                    // Status and mantissa are looked up by the channel's position j within the
                    // session, the value itself by sample k.
                    EXPECT_EQ(v[k].GetStatus(), s.samples[k].status[j]);
                    EXPECT_DOUBLE_EQ(
                        v[k].GetFloat(), expectedValue(s.samples[k].mantissa[j], lc.exponent));
                }
            }
        }
        // Closed before the removal, because some platforms refuse to delete a file that is still
        // open.
        device.CloseFile();
        QFile::remove(path);
    }
}
