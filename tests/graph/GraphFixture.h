// Small devices for the graph tests, built in memory, and the graph settings they are drawn with.
#pragma once

#include "Devdat.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace graphfixture {

// 2024-05-17 13:05:09 as instrument seconds.
constexpr qint32 T0 = 1400418309;

// One cell of a value column: a number (type 1), an integer (type 3), a text (type 2) or none.
struct Cell
{
    enum Kind { None, Number, Integer, Text } kind = None;
    double number = 0;
    static Cell num(double v) { return { Number, v }; }
    static Cell integer(qint32 v) { return { Integer, double(v) }; }
    static Cell text() { return { Text, 0 }; }
    static Cell none() { return { None, 0 }; }
};

// A session: its times and, per value column, one cell per time.
struct SessionData
{
    std::vector<qint32> times;
    std::vector<std::vector<Cell>> columns;
    bool selected = true;
};

struct DeviceShape
{
    int valueColumns = 1;
    bool timeColumn = true; // else an index column (integers 1, 2, ...)
    std::vector<int> decimals; // per value column; 0 when missing
    std::vector<SessionData> sessions;
    bool activate = true; // value columns active (else left to AssignDevice)
};

std::unique_ptr<TDevice> makeDevice(const DeviceShape &shape);

// One session of evenly spaced times, one value column.
std::unique_ptr<TDevice> curveDevice(const std::vector<Cell> &cells, int interval = 60);

// The graph settings at their defaults, restored after each test.
class GraphTest : public ::testing::Test
{
protected:
    void SetUp() override;
};

int countColour(const QImage &image, QRgb colour, const QRect &area);

} // namespace graphfixture
