// Helpers of the list and datalogger tests: the simulated instrument on a direct line through
// the driver, and the check that a read-out file holds what the instrument logged.
#pragma once

#include "Devdat.h"
#include "FrameRec.h"
#include "SimInstrument.h"
#include "SimLine.h"
#include "ReadOutFolder.h"
#include "TestMain.h"
#include "Vt31linkHead.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cmath>
#include <cstring>

namespace liststest {

// The folder of a test's own read-outs (and TMPDIR, which they must not touch).
using testenv::ReadOutFolder;

// The instrument on a line without timing, through the driver.
using SimLine = simline::Line<TRxContext>;

inline double loggedValue(int mantissa, int exponent)
{
    return exponent < 0 ? mantissa / std::pow(10.0, -exponent)
                        : mantissa * std::pow(10.0, exponent);
}

// The data file at path holds, session by session and value by value, what sim logged.
inline void expectFileHoldsLog(const QString &path, const vt31sim::SimInstrument &sim)
{
    TDevice device;
    ASSERT_EQ(device.OpenFile(path, true), TDevice::OpenOk) << path.toStdString();
    const auto &logged = sim.loggedSessions();
    ASSERT_EQ(device.GetSessionCount(), logged.size());
    for (int i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "session " << i);
        const auto &s = logged[i];
        const TDlSession *session = device.Session(i);
        EXPECT_EQ(session->Start, s.start);
        EXPECT_EQ(session->Stop, s.stop);
        for (int j = 0; j < s.channels.size(); ++j) {
            const auto &lc = s.channels[j];
            const TDLSpHead *channel = nullptr;
            for (int c = 0; c < device.Channels().Count(); ++c) {
                const TDLSpHead *h = device.Channels()[c];
                if (h->GetKind() == lc.gas && h->GetUnitNo() == lc.unit
                    && h->GetIdMajor() == lc.loggerObject)
                    channel = h;
            }
            ASSERT_NE(channel, nullptr) << "channel " << j;
            const TSessionDat *dat = channel->FindSession(session->GetNumber());
            ASSERT_NE(dat, nullptr);
            ASSERT_EQ(dat->Values.Count(), s.samples.size());
            for (int k = 0; k < s.samples.size(); ++k) {
                EXPECT_EQ(dat->Values[k].GetTime(), s.samples[k].time);
                EXPECT_EQ(dat->Values[k].GetStatus(), s.samples[k].status[j]);
                EXPECT_DOUBLE_EQ(dat->Values[k].GetFloat(),
                    loggedValue(s.samples[k].mantissa[j], lc.exponent));
            }
        }
    }
    device.CloseFile();
}

} // namespace liststest
