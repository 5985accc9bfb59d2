// Builds a device of any size and shape in memory; saving it gives a valid data file.
#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

class TDevice;

struct DataFileShape
{
    int sessions = 2;
    int rows = 10; // data rows per session (values of the first channel)
    int interval = 60; // seconds between rows
    int valueChannels = 3;
    QList<int> gases { 1, 3, 4 }; // gas numbers of the value channels, used in turn
    QList<int> units { 1, 2, 1 }; // unit numbers of the value channels, used in turn
    QList<int> valueTypes { 1 }; // value types of the value channels (1, 2, 3), in turn
    bool timeColumn = true; // else an index column
    bool event = false;
    bool signal = false;
    bool place = false;
    bool statuses = false; // fault and alarm bits (and some higher bits) on the values
    bool aliases = false;
    bool scaling = false; // every second value channel scaled, one with a manual axis
    int sparsePercent = 0; // share of the value-channel values left out
    // Non-empty: the numbers of the float channels, taken in turn, instead of random ones.
    QList<double> numbers;
    int decimals = 2; // of the value channels (and of the scaled ones' texts)
    // The number channels log readings as an instrument does instead of random numbers: a
    // level drifting slowly, and in some sessions a peak past value channel i's alarm limits
    // (those of sensor i with `limits`: 10 (i + 1) and 20 (i + 1)), whose values carry the
    // alarm bits.
    bool readings = false;
    int sensors = 0;
    bool limits = false;
    bool sensorData = false;
    int language = 1;
    QByteArray info; // non-empty: stored with the info flag
    quint32 seed = 1;
};

// Instrument time of the first session's start (2024-03-01 08:00); the sessions follow each
// other with an hour between them.
constexpr qint32 FirstSessionStart = 1393747200;

std::unique_ptr<TDevice> makeDevice(const DataFileShape &shape);
