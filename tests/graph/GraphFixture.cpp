/*
 * Turns a plain description of columns, sessions and cells into a device the graph can be
 * assigned. Channels are created first, then each session adds one block of values to every
 * channel, and the rows are counted at the end. The one-curve helper only fills in such a
 * description and passes it on.
 */
#include "GraphFixture.h"

#include "Settings.h"
#include "Tools.h"

#include <QLocale>

namespace graphfixture {

// A session with times needs an entry in columns for each value column; a column shorter than the
// times is filled up with gaps.
std::unique_ptr<TDevice> makeDevice(const DeviceShape &shape)
{
    auto device = std::make_unique<TDevice>();
    device->LanguageWord = 1;
    const int columns = shape.valueColumns + 1;
    std::vector<TDLSpHead *> channels;
    for (int c = 0; c < columns; ++c) {
        const qint32 key = c == 0 ? TDLSpHead::MakeKey(0, shape.timeColumn ? KindTime : 0, 0, 0, 0)
                                  : TDLSpHead::MakeKey(1, 1 + c % 10, 1, c, 0);
        auto channel = std::make_unique<TDLSpHead>(key);
        channel->Position = c;
        channel->Language = 1;
        if (c > 0) {
            channel->Decimals
                = size_t(c - 1) < shape.decimals.size() ? shape.decimals[size_t(c - 1)] : 0;
            channel->Active = shape.activate;
        }
        // The plain pointer is taken before the move empties channel; the session loop below fills
        // the channels through it.
        channels.push_back(channel.get());
        device->AddChannel(std::move(channel));
    }
    for (size_t s = 0; s < shape.sessions.size(); ++s) {
        const SessionData &data = shape.sessions[s];
        const qint32 number = qint32(s) + 1;
        auto session = std::make_unique<TDlSession>();
        session->SessionNo = number;
        // Sessions without times start one second apart, at T0, T0 + 1 and so on, and stop where
        // they start.
        session->Start = data.times.empty() ? T0 + qint32(s) : data.times.front();
        session->Stop = data.times.empty() ? session->Start : data.times.back();
        session->SetSelected(data.selected);
        device->AddSession(std::move(session));
        for (int c = 0; c < columns; ++c) {
            auto values = std::make_unique<TSessionDat>();
            values->Name = HexKey4(number);
            for (size_t r = 0; r < data.times.size(); ++r) {
                const qint32 time = data.times[r];
                if (c == 0) {
                    TDLValue v;
                    v.SetTime(time);
                    v.SetInteger(shape.timeColumn ? time : qint32(r) + 1);
                    values->Values.Add(v);
                    continue;
                }
                const std::vector<Cell> &cells = data.columns[size_t(c - 1)];
                const Cell cell = r < cells.size() ? cells[r] : Cell::none();
                TDLValue v;
                v.SetTime(time);
                switch (cell.kind) {
                case Cell::None:
                    // A gap adds nothing, so cells 37, none, 412 leave two values, at the first
                    // and third time, beside three in column 0.
                    continue;
                case Cell::Number:
                    v.SetFloat(cell.number);
                    break;
                case Cell::Integer:
                    v.SetInteger(qint32(cell.number));
                    break;
                case Cell::Text:
                    values->Values.AddText(time, 0, "n/a");
                    // AddText has already stored the row; going on to Add would store a second one
                    // for this time.
                    continue;
                }
                values->Values.Add(v);
            }
            channels[size_t(c)]->AddSession(std::move(values));
        }
    }
    device->CountRows();
    // Cleared last, so that tests can check that assigning the device leaves it unmodified.
    device->Modified = false;
    return device;
}

std::unique_ptr<TDevice> curveDevice(const std::vector<Cell> &cells, int interval)
{
    DeviceShape shape;
    SessionData session;
    for (size_t r = 0; r < cells.size(); ++r)
        session.times.push_back(T0 + qint32(r) * interval);
    session.columns.push_back(cells);
    shape.sessions.push_back(session);
    return makeDevice(shape);
}

void GraphTest::SetUp()
{
    resetSettingsToDefaults();
    // Also undoes the default locale an earlier test has set.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

int countColour(const QImage &image, QRgb colour, const QRect &area)
{
    int n = 0;
    // An area outside the image gives an empty rectangle, and the count is 0. Colours are compared
    // without their alpha byte.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace graphfixture
