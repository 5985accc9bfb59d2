// Feeds bytes to TDevice::LoadFromStream. A load ends in a result or a reader error; a device
// that loads saves to bytes that load and save to the same bytes again.
#include "Devdat.h"
#include "LoadDevice.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray saveToBytes(TDevice &device)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    device.SaveToStream(buffer);
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TDevice device;
    if (!loadDevice(device, data, size))
        return 0;
    device.CountRows();
    const QByteArray once = saveToBytes(device);
    TDevice again;
    if (!loadDevice(again, once) || saveToBytes(again) != once)
        std::abort();
    return 0;
}
