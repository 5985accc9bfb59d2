// A datalogger read from the simulated instrument, decoded: sessions, channels, sensors and
// every value must be what the instrument logged.
#include "DlDecode.h"
#include "DriverTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drivertest;
using vt31link::channelKey;
using vt31link::DecodedLog;
using vt31sim::LoggedSession;
using vt31sim::SimOptions;

namespace {

// A negative exponent divides by a whole power of ten, because 0.1 and 0.01 have no exact double
// while 10 and 100 do. Mantissa 209 with exponent -1 gives 209 / 10 = 20.9, rounded once.
double expectedValue(int mantissa, int exponent)
{
    return exponent < 0 ? mantissa / std::pow(10.0, -exponent)
                        : mantissa * std::pow(10.0, exponent);
}

// The result points into the log's own list, so it holds only while the log lives unchanged. Null
// means no channel has the key, and callers assert on that before they dereference.
const vt31link::DecodedChannel *findChannel(const DecodedLog &log, int32_t key)
{
    for (const auto &c : log.channels) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}

// Matches by session number, not by position in the channel's list. Null means the channel lacks
// the session, which differs from an empty list: a session without samples must still have a list
// here.
const QList<vt31link::DecodedValue> *valuesOf(const vt31link::DecodedChannel &c, int sessionNo)
{
    for (const auto &s : c.sessions) {
        if (s.sessionNo == sessionNo)
            return &s.values;
    }
    return nullptr;
}

// A failed ASSERT leaves this helper but not the test that called it, so the caller's own checks
// still run afterwards.
void expectLogMatches(const DecodedLog &log, const QList<LoggedSession> &sessions)
{
    // Equal counts make the indexing of log.sessions in the loop below valid.
    ASSERT_EQ(log.sessions.size(), sessions.size());
    ASSERT_FALSE(log.channels.isEmpty());
    EXPECT_EQ(log.channels.first().key, channelKey(0, vt31link::KindTime, 0, 0, 0));
    // Strictly rising keys prove both the order and that no key occurs twice. With the time key
    // checked at position 0, it is also the smallest.
    for (int i = 1; i < log.channels.size(); ++i)
        EXPECT_LT(log.channels[i - 1].key, log.channels[i].key);

    // The time channel has 0 as its first key part, while the event, signal, place and gas
    // channels have 1.
    const int32_t timeKey = channelKey(0, vt31link::KindTime, 0, 0, 0);
    const int32_t eventKey = channelKey(1, vt31link::KindEvent, 0, 0, 0);
    const int32_t signalKey = channelKey(1, vt31link::KindSignal, 0, 0, 0);
    const int32_t placeKey = channelKey(1, vt31link::KindPlace, 0, 0, 0);
    for (int i = 0; i < sessions.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "session " << i);
        const LoggedSession &s = sessions[i];
        // Decoded sessions are numbered from 1 in the order the instrument logged them, so list
        // index 0 is session 1.
        const int no = i + 1;
        EXPECT_EQ(log.sessions[i].sessionNo, no);
        EXPECT_EQ(log.sessions[i].start, s.start);
        EXPECT_EQ(log.sessions[i].stop, s.stop);
        EXPECT_EQ(log.sessions[i].place, s.place);

        for (int32_t key : { timeKey, eventKey, signalKey, placeKey }) {
            const auto *c = findChannel(log, key);
            ASSERT_NE(c, nullptr);
            const auto *values = valuesOf(*c, no);
            ASSERT_NE(values, nullptr);
            ASSERT_EQ(values->size(), s.samples.size());
            for (int k = 0; k < s.samples.size(); ++k) {
                const auto &v = (*values)[k];
                const auto &sample = s.samples[k];
                EXPECT_EQ(v.time, sample.time);
                // The place is kept as text (type 2) and repeated with each sample, although the
                // instrument logs it once for the session.
                if (key == placeKey) {
                    EXPECT_EQ(v.type, 2);
                    EXPECT_EQ(v.text, s.place);
                } else {
                    EXPECT_EQ(v.type, 3);
                    // One flags byte feeds two channels: the low five bits are the event, bit 0x20
                    // the signal, which stays unshifted. Flags 0x23 give event 3 and signal 32,
                    // not 1.
                    const int expected = key == timeKey ? sample.time
                        : key == eventKey               ? sample.flags & 0x1F
                                                        : sample.flags & 0x20;
                    EXPECT_EQ(v.intValue, expected);
                }
            }
        }
        for (int j = 0; j < s.channels.size(); ++j) {
            const auto &lc = s.channels[j];
            // Gas, unit and logger object together pick the channel, so two channels of one gas
            // stay apart if either of the others differs.
            const auto *c = findChannel(log, channelKey(1, lc.gas, lc.unit, lc.loggerObject, 0));
            ASSERT_NE(c, nullptr) << "channel " << j;
            // Decimals follow from the exponent: -2 gives 2 decimals, while 0 and positive
            // exponents give 0.
            EXPECT_EQ(c->decimals, lc.exponent < 0 ? -lc.exponent : 0);
            const auto *values = valuesOf(*c, no);
            ASSERT_NE(values, nullptr);
            ASSERT_EQ(values->size(), s.samples.size());
            for (int k = 0; k < s.samples.size(); ++k) {
                const auto &v = (*values)[k];
                EXPECT_EQ(v.time, s.samples[k].time);
                EXPECT_EQ(v.type, 1);
                // A sample's status and mantissa lists run parallel to the session's channels,
                // hence the index j here and k for the sample.
                EXPECT_EQ(v.status, s.samples[k].status[j]);
                EXPECT_DOUBLE_EQ(
                    v.floatValue, expectedValue(s.samples[k].mantissa[j], lc.exponent));
            }
        }
    }
}

} // namespace

TEST(DlDecode, GivesEverySessionChannelAndValueTheInstrumentLogged)
{
    struct Case
    {
        int sessions;
        int channels;
        int length;
    };
    // The last two cases are the edges: without gas channels just the four fixed ones remain, and
    // with length 0 the sessions and channels must still be there with empty value lists.
    for (const Case &c : { Case { 1, 1, 1 }, Case { 3, 3, 40 }, Case { 5, 8, 30 }, Case { 2, 0, 5 },
             Case { 2, 4, 0 } }) {
        SCOPED_TRACE(testing::Message() << c.sessions << " sessions, " << c.channels
                                        << " channels, " << c.length << " samples");
        SimOptions options;
        options.sensors = 8;
        options.logger.sessions = c.sessions;
        options.logger.channels = c.channels;
        options.logger.length = c.length;
        Line line(options);
        ReadOut readOut(line);
        // Only the first record is passed, since the block count lies directly in front of it. The
        // params point into readOut, which therefore has to outlive this call.
        const DecodedLog log = vt31link::decodeReadOut(readOut.params, readOut.blocks.first());
        expectLogMatches(log, line.sim.loggedSessions());
        EXPECT_EQ(log.user, "USER 3");
        EXPECT_EQ(log.deviceId, "VT31");
        EXPECT_EQ(log.serial, options.serial);
        EXPECT_EQ(log.version, options.firmware);
        // Time, event, signal and place come on top of the gas channels, so 3 gas channels make 7,
        // however many sessions share them.
        ASSERT_EQ(log.channels.size(), 4 + c.channels);
    }
}

TEST(DlDecode, TakesTheSensorsFromBothRecordLayoutsWithTheirLimits)
{
    // These versions sit on both sides of the two layout changes: 209 to 213 have the short
    // record, 208 and 214 the long one.
    for (quint16 firmware : { 208, 209, 213, 214 }) {
        SCOPED_TRACE(firmware);
        SimOptions options;
        options.firmware = firmware;
        options.sensors = 5;
        Line line(options);
        ReadOut readOut(line);
        const DecodedLog log = vt31link::decodeReadOut(readOut.params, readOut.blocks.first());
        ASSERT_EQ(log.sensors.size(), 5);
        const bool longRecord = firmware < 209 || firmware > 213;
        for (int ch = 0; ch < 5; ++ch) {
            const auto &s = log.sensors[ch];
            const QByteArray rec = line.sim.sensorRecord(ch);
            const QByteArray set = line.sim.limitSet(ch);
            // The fields read from here on keep their distance from the gas number in both
            // layouts: the exponent is 9 bytes on, at 34 or 26, and the range end 4 bytes on.
            const int gasAt = longRecord ? 25 : 17;
            // The exponent is a signed byte, so 0xFF has to read as -1 and not 255.
            const int exponent = qint8(rec[longRecord ? 34 : 26]);
            EXPECT_EQ(s.slot, ch);
            EXPECT_EQ(s.gasNo, quint8(rec[gasAt]));
            EXPECT_EQ(s.unitNo, quint8(rec[gasAt + 1]));
            EXPECT_EQ(s.resolution, exponent);
            // Low byte first. Each byte goes through quint8 so that a set top bit does not spread
            // into the other half, and qint16 then restores the sign.
            const int rangeMax = qint16(quint8(rec[gasAt + 4]) | (quint8(rec[gasAt + 5]) << 8));
            EXPECT_DOUBLE_EQ(s.rangeTo, expectedValue(rangeMax, exponent));
            for (int i = 0; i < 5; ++i) {
                // Limit i takes two bytes from 5 + 2 * i, so the fifth limit is at bytes 13 and
                // 14.
                const int m = qint16(quint8(set[5 + 2 * i]) | (quint8(set[6 + 2 * i]) << 8));
                // A mantissa of 32767 marks a limit that is not set, and bit i of the flags must
                // say so. The limit's value is compared just when it is set, with the exponent
                // from the limit set's byte 3, not from the sensor record.
                EXPECT_EQ(bool(s.flags & (1 << i)), m != 32767) << "limit " << i;
                if (m != 32767) {
                    EXPECT_DOUBLE_EQ(s.limits[size_t(i)], expectedValue(m, qint8(set[3])));
                }
            }
            // Flag 0x20 tells that type code, serial number and production date are present, which
            // the long record alone provides.
            EXPECT_EQ(bool(s.flags & 0x20), longRecord);
            if (longRecord) {
                EXPECT_EQ(s.typeCode, quint8(rec[7]) | (quint8(rec[8]) << 8));
                EXPECT_EQ(s.serialNo, quint8(rec[5]) | (quint8(rec[6]) << 8));
                EXPECT_GT(s.productionDate - 693594.0, 29221.0);
            }
        }
    }
}

TEST(DlDecode, SurvivesMissingBlocksAndDamagedRecords)
{
    SimOptions options;
    options.logger.sessions = 6;
    options.logger.length = 50;
    Line line(options);
    ReadOut readOut(line);
    // Blocks 1 and 2 get damaged below, so four blocks leave an intact one on either side of the
    // gap.
    ASSERT_GE(readOut.blocks.count(), 4);
    // A block that never arrived reaches the driver zero-filled.
    readOut.blocks[1] = TFrameRec {};
    // A block whose records stop in the middle.
    readOut.blocks[2].Data[2] = 0x7F;
    const DecodedLog log = vt31link::decodeReadOut(readOut.params, readOut.blocks.first());
    // Sessions whose head arrived are kept with the samples that could be placed, in order.
    ASSERT_FALSE(log.sessions.isEmpty());
    // Block 0 is left as it arrived, so the first session has to keep its start time.
    EXPECT_EQ(log.sessions.first().start, line.sim.loggedSessions().first().start);
    for (const auto &c : log.channels) {
        for (const auto &s : c.sessions) {
            // The strict comparison rules out repeated times as well as wrong order. How many
            // samples survive is left open, and lists of fewer than two values pass.
            for (int i = 1; i < s.values.size(); ++i)
                ASSERT_LT(s.values[i - 1].time, s.values[i].time);
        }
    }
}
