// Decoding of a datalogger read-out: the recorder blocks together with the device
// information, the sensor records and the limit sets, into the parts of a data file.
#pragma once

#include "Vt31link.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

namespace vt31link {

// Channel kinds and key layout of the data file.
constexpr int KindEvent = 1020;
constexpr int KindSignal = 1021;
constexpr int KindTime = 1022;
constexpr int KindPlace = 1023;

int32_t channelKey(int type, int kind, int unit, int idMajor, int idMinor);

struct DecodedValue
{
    int32_t time = 0;
    uint16_t type = 0; // 1 float, 2 text, 3 integer
    uint16_t status = 0;
    double floatValue = 0;
    int32_t intValue = 0;
    QByteArray text;
};

struct DecodedSessionValues
{
    int32_t sessionNo = 0;
    QList<DecodedValue> values;
};

struct DecodedChannel
{
    int32_t key = 0;
    int32_t decimals = 0;
    bool active = false;
    QList<DecodedSessionValues> sessions; // in session-number order
};

struct DecodedSession
{
    QByteArray place;
    int32_t start = 0;
    int32_t stop = 0;
    int32_t sessionNo = 0;
    int32_t rowCount = 0;
};

struct DecodedSensor
{
    int32_t number = 0;
    QByteArray model;
    uint16_t slot = 0;
    uint16_t gasNo = 0;
    uint16_t unitNo = 0;
    uint16_t language = 0;
    int32_t resolution = 0;
    uint16_t decimals = 0;
    double rangeFrom = 0;
    double rangeTo = 0;
    uint16_t flags = 0;
    std::array<double, 5> limits {}; // alarm 1 to 3, STEL, TWA
    uint16_t typeCode = 0;
    uint16_t serialNo = 0;
    double productionDate = 0;
    double calibrationDate = 0;
    double calReference = 0;
    double calValue = 0;
};

struct DecodedLog
{
    QByteArray deviceId;
    QByteArray user;
    int32_t serial = 0;
    uint16_t version = 0;
    uint16_t languageWord = 0;
    QList<DecodedSensor> sensors;
    QList<DecodedChannel> channels; // ascending key; the time channel first
    QList<DecodedSession> sessions; // in recording order
};

// The whole read-out as DlToFile receives it.
DecodedLog decodeReadOut(const TDlToFileParams &params, const TFrameRec *firstBlock);

// The recorder blocks alone (records in block order, each one a stored block reply).
void decodeBlocks(const TFrameRec *blocks, int count, DecodedLog &log);

// value = mantissa x 10^exponent, rounded once.
double decimalValue(int32_t mantissa, int exponent);

} // namespace vt31link
