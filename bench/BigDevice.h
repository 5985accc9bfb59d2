// The large device of the graph and print benchmarks: a time column and up to six gas
// readings at one second in a number of sessions, as a datalogger records them.
#pragma once

#include "Devdat.h"
#include "Tools.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kbench {

constexpr qint32 BigDeviceStart = 1400418309; // 2024-05-17 13:05:09

// Time column and six gas readings at one second: slow random walks with a little noise, as a
// datalogger records them.
inline std::unique_ptr<TDevice> bigGasDevice(int Rows, int Curves, int Sessions)
{
    auto device = std::make_unique<TDevice>();
    device->LanguageWord = 1;
    const int gases[] = { 1, 9, 10, 11, 45, 46 };
    std::vector<TDLSpHead *> channels;
    for (int c = 0; c <= Curves; ++c) {
        const qint32 key = c == 0 ? TDLSpHead::MakeKey(0, KindTime, 0, 0, 0)
                                  : TDLSpHead::MakeKey(1, gases[c - 1], 1, c, 0);
        auto channel = std::make_unique<TDLSpHead>(key);
        channel->Position = c;
        channel->Language = 1;
        channel->Decimals = 1;
        channels.push_back(channel.get());
        device->AddChannel(std::move(channel));
    }
    QRandomGenerator random(7);
    std::vector<double> level(Curves + 1, 50.0);
    const int perSession = Rows / Sessions;
    qint32 t = BigDeviceStart;
    for (int s = 0; s < Sessions; ++s) {
        auto session = std::make_unique<TDlSession>();
        session->SessionNo = s + 1;
        session->Start = t;
        session->Stop = t + perSession - 1;
        session->SetSelected(true);
        device->AddSession(std::move(session));
        for (int c = 0; c <= Curves; ++c) {
            auto data = std::make_unique<TSessionDat>();
            data->Name = HexKey4(s + 1);
            data->Values.SetCapacity(perSession);
            for (int r = 0; r < perSession; ++r) {
                TDLValue value;
                value.SetTime(t + r);
                if (c == 0) {
                    value.SetInteger(t + r);
                } else {
                    double &v = level[size_t(c)];
                    v = std::clamp(v + (random.generateDouble() - 0.5) * 0.2, 0.0, 100.0);
                    value.SetFloat(std::round((v + random.generateDouble() * 0.3) * 10) / 10);
                }
                data->Values.Add(value);
            }
            channels[size_t(c)]->AddSession(std::move(data));
        }
        t += perSession + 600;
    }
    device->CountRows();
    return device;
}

} // namespace kbench
