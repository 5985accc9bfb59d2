// Loads bytes as a data file: true if the device holds them, false on the reader's error.
#pragma once

#include "Devdat.h"

#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline bool loadDevice(TDevice &device, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return device.LoadFromStream(buffer) == TDevice::OpenOk;
    } catch (const EDevdatError &) {
        return false;
    }
}

inline bool loadDevice(TDevice &device, const uint8_t *data, size_t size)
{
    return loadDevice(
        device, QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
}
