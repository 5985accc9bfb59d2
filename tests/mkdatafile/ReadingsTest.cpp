// The readings shape of the generated data files: what an instrument logs, so that a graph of
// it reads as one (slow drifts, a few alarm peaks in the sessions), not noise.
#include "DataFileGen.h"
#include "Devdat.h"
#include "TestMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(Readings, DriftSlowlyAndPeakPastTheAlarmLimitsSometimes)
{
    DataFileShape shape;
    shape.readings = true;
    shape.sessions = 3;
    shape.rows = 720;
    shape.valueChannels = 3;
    shape.valueTypes = { 1, 1, 3 };
    shape.sensors = 3;
    shape.limits = true;
    const std::unique_ptr<TDevice> device = makeDevice(shape);

    int alarmPeaks = 0;
    for (int col = 1; col <= shape.valueChannels; ++col) {
        const TSensor &sensor = *device->Sensors().Object(col - 1);
        int sessionsWithAlarm = 0;
        for (int session = 1; session <= shape.sessions; ++session) {
            std::vector<double> values;
            bool alarm = false;
            for (int row = 1; row <= shape.rows; ++row) {
                double value = 0;
                int type = 0;
                int status = 0;
                int decimals = 0;
                device->GetValue(session, col, row, value, type, status, decimals);
                values.push_back(value);
                // The alarm bits say which limits the reading passes, and nothing else.
                ASSERT_EQ((status & 0x2) != 0, value > sensor.GetAlarm1()) << col << " " << row;
                ASSERT_EQ((status & 0x4) != 0, value > sensor.GetAlarm2()) << col << " " << row;
                ASSERT_EQ(status & ~0x6, 0);
                ASSERT_GE(value, 0);
                alarm = alarm || status != 0;
            }
            sessionsWithAlarm += alarm;
            // From one row to the next a reading moves by a small part of its range.
            std::vector<double> steps;
            for (size_t i = 1; i < values.size(); ++i)
                steps.push_back(std::abs(values[i] - values[i - 1]));
            std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            EXPECT_LT(steps[steps.size() / 2], (*high - *low) / 50) << col << " " << session;
            EXPECT_GT(*high - *low, sensor.GetAlarm1() / 4) << col << " " << session;
        }
        // Not every session of a channel has an alarm.
        EXPECT_LT(sessionsWithAlarm, shape.sessions) << col;
        alarmPeaks += sessionsWithAlarm;
    }
    EXPECT_GE(alarmPeaks, 2);
}

} // namespace
