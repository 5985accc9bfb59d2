// Small devices for the table tests, built in memory with the data model's own API.
#pragma once

#include "Devdat.h"
#include "LocaleGuard.h"

#include <QByteArray>
#include <QLocale>

#include <functional>
#include <memory>

namespace tablefixture {

using testenv::LocaleGuard;

// 2024-05-17 13:05:09 and 2024-05-18 23:59:55 as instrument seconds.
constexpr qint32 T0 = 1400418309;
constexpr qint32 T1 = 1400543995;

// Builds a channel's values session by session.
class ChannelBuilder
{
public:
    explicit ChannelBuilder(TDLSpHead &channel)
        : m_channel(channel)
    {
    }
    ChannelBuilder &session(qint32 sessionNo);
    ChannelBuilder &integer(qint32 time, qint32 value, quint16 status = 0);
    ChannelBuilder &number(qint32 time, double value, quint16 status = 0);
    ChannelBuilder &text(qint32 time, QByteArrayView value, quint16 status = 0);
    ChannelBuilder &noValue(qint32 time, quint16 type, quint16 status = 0);

private:
    void add(qint32 time, quint16 status, const std::function<void(TDLValue &)> &set);
    TDLSpHead &m_channel;
    TSessionDat *m_session = nullptr;
};

TDLSpHead &addChannel(TDevice &device, int type, int kind, int unit, int idMajor, int language);
TDlSession &addSession(
    TDevice &device, qint32 number, qint32 start, qint32 stop, QByteArrayView place, bool selected);

// English device with a time column: Time, Oxygen (1 decimal), carbon monoxide (scaled, alias
// "CO-mg", active, colour 3), Event, Signal, Place. Sessions 7 (selected, 3 rows), 8 (not
// selected), 9 (selected, no time stamps), 10 (selected, across midnight).
std::unique_ptr<TDevice> timeDevice();
// German device with an index column: Index, Temperature, Event, Signal, Place; one session.
std::unique_ptr<TDevice> indexDevice();

// Sets ShowDate for the life of the guard.
class ShowDateGuard
{
public:
    explicit ShowDateGuard(bool value)
        : m_saved(ShowDate)
    {
        ShowDate = value;
    }
    ~ShowDateGuard() { ShowDate = m_saved; }

private:
    bool m_saved;
};

} // namespace tablefixture
