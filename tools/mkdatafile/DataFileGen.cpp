#include "DataFileGen.h"

#include "Devdat.h"
#include "Tools.h"

#include <algorithm>
#include <random>

std::unique_ptr<TDevice> makeDevice(const DataFileShape &shape)
{
    std::mt19937 random(shape.seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    auto device = std::make_unique<TDevice>();
    device->DeviceId = QByteArrayView("VT73-0042");
    device->User = "Gr\xfc\xdf Gott";
    device->Serial = 4711;
    device->Version = 312;
    device->LanguageWord = static_cast<quint16>(shape.language & 0x0F);
    if (!shape.info.isEmpty()) {
        device->LanguageWord |= 0x8000;
        device->Info = shape.info;
    }

    const auto pick = [](const QList<int> &list, int i, int fallback) {
        return list.isEmpty() ? fallback : list.at(i % list.size());
    };

    for (int i = 0; i < shape.sensors; ++i) {
        auto sensor = std::make_unique<TSensor>();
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
            sensor->Flags |= TSensor::FlagAlarm1 | TSensor::FlagAlarm2 | TSensor::FlagAlarm3
                | (i % 2 == 0 ? TSensor::FlagStel | TSensor::FlagTwa : 0);
            sensor->Alarm1 = 10.0 * (i + 1);
            sensor->Alarm2 = 20.0 * (i + 1);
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
        device->AddSensor(std::move(sensor));
    }

    // Channels: the first column, the value channels, then the special kinds.
    struct Column
    {
        qint32 key;
        int role; // 0 first column, 1 value, 2 event, 3 signal, 4 place
        int valueType;
    };
    std::vector<Column> columns;
    columns.push_back({ TDLSpHead::MakeKey(0, shape.timeColumn ? KindTime : 0, 0, 0, 0), 0, 3 });
    for (int i = 0; i < shape.valueChannels; ++i) {
        const qint32 key = TDLSpHead::MakeKey(
            1, pick(shape.gases, i, 1), pick(shape.units, i, 1), i / 32 + 1, i % 32);
        columns.push_back({ key, 1, pick(shape.valueTypes, i, 1) });
    }
    if (shape.event)
        columns.push_back({ TDLSpHead::MakeKey(1, KindEvent, 0, 0, 1), 2, 3 });
    if (shape.signal)
        columns.push_back({ TDLSpHead::MakeKey(1, KindSignal, 0, 0, 2), 3, 3 });
    if (shape.place)
        columns.push_back({ TDLSpHead::MakeKey(1, KindPlace, 0, 0, 3), 4, 2 });
    // The channel list is ascending by key; the first column stays first (its type is 0).
    std::stable_sort(columns.begin(), columns.end(),
        [](const Column &a, const Column &b) { return a.key < b.key; });
    columns.erase(std::unique(columns.begin(), columns.end(),
                      [](const Column &a, const Column &b) { return a.key == b.key; }),
        columns.end());

    std::vector<qint32> starts;
    for (int s = 0; s < shape.sessions; ++s) {
        auto session = std::make_unique<TDlSession>();
        session->Start = FirstSessionStart + s * (shape.rows * shape.interval + 3600);
        session->Stop = session->Start + qMax(0, shape.rows - 1) * shape.interval;
        session->SessionNo = s + 1;
        session->Place
            = QByteArray("Ort ") + (s % 2 ? "M\xfchle" : "Halle ") + QByteArray::number(s);
        session->SetSelected(true);
        starts.push_back(session->Start);
        device->AddSession(std::move(session));
    }

    int valueIndex = 0;
    qsizetype nextNumber = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        const Column &column = columns[c];
        auto channel = std::make_unique<TDLSpHead>(column.key);
        channel->Position = static_cast<qint32>(c);
        channel->Language = static_cast<quint16>(shape.language);
        channel->Decimals = column.role == 1 ? shape.decimals : 0;
        channel->SetColorIndex(static_cast<int>(c % 16) + 1);
        channel->SetLineWidth(static_cast<int>(c % 3) + 1);
        channel->SetSymbol(static_cast<int>(c % 6) + 1);
        channel->SetPenStyle(0);
        channel->Active = column.role == 1 && column.valueType == 1;
        if (column.role == 1) {
            if (shape.aliases)
                channel->SetAlias("Kanal " + QByteArray::number(valueIndex + 1));
            if (shape.scaling && valueIndex % 2 == 1) {
                channel->SetScaling(
                    pick(shape.units, valueIndex + 1, 1), shape.decimals + 1, 1.5, -2.25);
                if (valueIndex == 1) {
                    channel->ScaleMode = 2;
                    channel->SetAxisRange(-10.0, 250.0);
                }
            }
            ++valueIndex;
        }
        for (int s = 0; s < shape.sessions; ++s) {
            auto data = std::make_unique<TSessionDat>();
            data->Name = HexKey4(s + 1);
            data->Values.SetCapacity(shape.rows);
            for (int r = 0; r < shape.rows; ++r) {
                // An index column's values are the row keys the other channels are found
                // under, so with an index every value's time is the index.
                const qint32 time = shape.timeColumn
                    ? starts[static_cast<size_t>(s)] + r * shape.interval
                    : r + 1;
                if (column.role == 1 && shape.sparsePercent > 0 && chance(shape.sparsePercent))
                    continue;
                const quint16 status = shape.statuses && column.role != 0 && chance(20)
                    ? static_cast<quint16>(random() & 0x801F)
                    : 0;
                if (column.role == 4 || (column.role == 1 && column.valueType == 2)) {
                    QByteArray text = column.role == 4 ? (r % 7 == 0 ? QByteArray("Stra\xdf"
                                                                                  "e ")
                                                  + QByteArray::number(r)
                                                                     : QByteArray("Halle"))
                                                       : "Text \xe9\xe8 " + QByteArray::number(r);
                    data->Values.AddText(time, status, std::move(text));
                    continue;
                }
                TDLValue value;
                value.SetTime(time);
                value.SetStatus(status);
                switch (column.role) {
                case 0:
                    value.SetInteger(shape.timeColumn ? time : r + 1);
                    break;
                case 2:
                    value.SetInteger(static_cast<qint32>(random() % 64));
                    break;
                case 3:
                    value.SetInteger(chance(30) ? 0x20 : 0);
                    break;
                default:
                    if (column.valueType == 3)
                        value.SetInteger(static_cast<qint32>(random() % 200000) - 100000);
                    else if (!shape.numbers.isEmpty())
                        value.SetFloat(shape.numbers.at(nextNumber++ % shape.numbers.size()));
                    else
                        value.SetFloat(static_cast<double>(random() % 1000000) / 1000.0 - 100.0);
                    break;
                }
                data->Values.Add(value);
            }
            channel->AddSession(std::move(data));
        }
        device->AddChannel(std::move(channel));
    }
    device->CountRows();
    device->Modified = false;
    return device;
}
