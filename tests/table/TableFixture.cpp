/*
 * Builds two complete devices in memory for the table tests. A device gets its channels first,
 * then its sessions, and ChannelBuilder then fills one channel at a time, each value going into
 * the session opened last. Values of different channels meet in one table row when they carry the
 * same time, so the time or index channel decides which rows a session has. Row counting and
 * clearing the modified flag come last, so a test starts from a counted, unmodified device.
 */
#include "TableFixture.h"

#include "Tools.h"

namespace tablefixture {

// Has to come before the first value, because m_session starts as null and is used unchecked. The
// session's name is its number in hex, so session 10 becomes 000a. m_session still points at the
// object after the move, as the channel then owns it.
ChannelBuilder &ChannelBuilder::session(qint32 sessionNo)
{
    auto data = std::make_unique<TSessionDat>();
    data->Name = HexKey4(sessionNo);
    m_session = data.get();
    m_channel.AddSession(std::move(data));
    return *this;
}

// The set function runs on a value that already has its time and status, and only then is the
// value added to the open session.
void ChannelBuilder::add(qint32 time, quint16 status, const std::function<void(TDLValue &)> &set)
{
    TDLValue value;
    value.SetTime(time);
    value.SetStatus(status);
    set(value);
    m_session->Values.Add(value);
}

ChannelBuilder &ChannelBuilder::integer(qint32 time, qint32 value, quint16 status)
{
    add(time, status, [value](TDLValue &v) { v.SetInteger(value); });
    return *this;
}

ChannelBuilder &ChannelBuilder::number(qint32 time, double value, quint16 status)
{
    add(time, status, [value](TDLValue &v) { v.SetFloat(value); });
    return *this;
}

ChannelBuilder &ChannelBuilder::text(qint32 time, QByteArrayView value, quint16 status)
{
    // Text does not pass through add, because the list takes the bytes together with time and
    // status in one call.
    m_session->Values.AddText(time, status, value.toByteArray());
    return *this;
}

ChannelBuilder &ChannelBuilder::noValue(qint32 time, quint16 type, quint16 status)
{
    add(time, status, [type](TDLValue &v) { v.SetNoValue(type); });
    return *this;
}

TDLSpHead &addChannel(TDevice &device, int type, int kind, int unit, int idMajor, int language)
{
    auto channel = std::make_unique<TDLSpHead>(TDLSpHead::MakeKey(type, kind, unit, idMajor, 0));
    channel->Language = quint16(language);
    // Counted before the channel is added, so the first gets 0, the second 1, and the columns
    // start out in the order of creation.
    channel->Position = device.Channels().Count();
    // The reference is taken before the move empties the pointer; it stays good as long as the
    // device keeps the channel.
    TDLSpHead &ref = *channel;
    device.AddChannel(std::move(channel));
    return ref;
}

TDlSession &addSession(
    TDevice &device, qint32 number, qint32 start, qint32 stop, QByteArrayView place, bool selected)
{
    auto session = std::make_unique<TDlSession>();
    session->SessionNo = number;
    session->Start = start;
    session->Stop = stop;
    session->Place = place;
    session->SetSelected(selected);
    TDlSession &ref = *session;
    device.AddSession(std::move(session));
    return ref;
}

std::unique_ptr<TDevice> timeDevice()
{
    auto device = std::make_unique<TDevice>();
    device->DeviceId = QByteArrayView("KV2-0815");
    device->Serial = 4711;
    device->LanguageWord = 1;

    TDLSpHead &time = addChannel(*device, 0, KindTime, 0, 0, 1);
    TDLSpHead &oxygen = addChannel(*device, 1, 1, 4, 1, 1);
    oxygen.Decimals = 1;
    oxygen.Width = 50;
    TDLSpHead &co = addChannel(*device, 1, 9, 1, 2, 1);
    co.SetScaling(5, 2, 1.25, -0.5);
    co.SetAlias("CO-mg");
    co.Active = true;
    co.SetColorIndex(3);
    TDLSpHead &event = addChannel(*device, 1, KindEvent, 0, 3, 1);
    TDLSpHead &signal = addChannel(*device, 1, KindSignal, 0, 4, 1);
    TDLSpHead &place = addChannel(*device, 1, KindPlace, 0, 5, 1);

    addSession(*device, 7, T0, T0 + 20, "Hall 3;North", true);
    addSession(*device, 8, T0 + 3600, T0 + 3610, "Yard", false);
    addSession(*device, 9, T0 + 7200, T0 + 7200, "Cellar", true);
    // The time channel below has no values for session 9, so its oxygen reading at T0 + 7200 gets
    // no row and the table shows only the header row.
    addSession(*device, 10, T1, T1 + 10, "K\xFChlhaus", true);

    ChannelBuilder(time)
        .session(7)
        .integer(T0, T0)
        .integer(T0 + 10, T0 + 10)
        .integer(T0 + 20, T0 + 20, 8)
        .session(8)
        .integer(T0 + 3600, T0 + 3600)
        .integer(T0 + 3610, T0 + 3610)
        .session(10)
        .integer(T1, T1)
        .integer(T1 + 10, T1 + 10);
    ChannelBuilder(oxygen)
        .session(7)
        .number(T0, 20.9)
        .number(T0 + 10, 19.46, 2)
        .number(T0 + 20, 18.0, 5)
        .session(8)
        .number(T0 + 3600, 20.0)
        .session(9)
        .number(T0 + 7200, 20.0)
        .session(10)
        .text(T1, "n/a")
        .noValue(T1 + 10, 0, 8);
    ChannelBuilder(co)
        .session(7)
        .number(T0, 12.0)
        .number(T0 + 20, 40.0, 16)
        .session(10)
        .number(T1 + 10, 2.0);
    ChannelBuilder(event)
        .session(7)
        .integer(T0, 0x11)
        .integer(T0 + 10, 0)
        .integer(T0 + 20, 0x04)
        .session(10)
        .integer(T1, 0x1F);
    ChannelBuilder(signal)
        .session(7)
        .integer(T0, 0x20)
        .integer(T0 + 10, 0)
        .integer(T0 + 20, 0x21)
        .session(10)
        .number(T1 + 10, 1.7);
    ChannelBuilder(place)
        .session(7)
        .text(T0, " Gate 7\t")
        .text(T0 + 20, "Dock;B")
        .session(10)
        .text(T1, "Ramp");

    device->CountRows();
    device->Modified = false;
    return device;
}

std::unique_ptr<TDevice> indexDevice()
{
    auto device = std::make_unique<TDevice>();
    device->DeviceId = QByteArrayView("KV2-0001");
    device->LanguageWord = 0;

    TDLSpHead &index = addChannel(*device, 0, 0, 0, 0, 0);
    TDLSpHead &temperature = addChannel(*device, 1, 46, 8, 1, 0);
    temperature.Decimals = 1;
    TDLSpHead &event = addChannel(*device, 1, KindEvent, 0, 2, 0);
    TDLSpHead &signal = addChannel(*device, 1, KindSignal, 0, 3, 0);
    TDLSpHead &place = addChannel(*device, 1, KindPlace, 0, 4, 0);

    addSession(*device, 1, T0, T0 + 60, "Lager", true);
    // Rows are keyed by 1 and 2 here instead of seconds, and the index channel's values repeat the
    // keys.
    ChannelBuilder(index).session(1).integer(1, 1).integer(2, 2);
    ChannelBuilder(temperature).session(1).number(1, 21.5).number(2, -3.04);
    ChannelBuilder(event).session(1).integer(1, 0x06).integer(2, 0);
    ChannelBuilder(signal).session(1).integer(1, 0x20).integer(2, 0);
    ChannelBuilder(place).session(1).text(1, "Regal 4");

    device->CountRows();
    device->Modified = false;
    return device;
}

} // namespace tablefixture
