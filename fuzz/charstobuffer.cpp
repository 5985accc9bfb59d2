// Arbitrary line bytes through the driver's receive machine, in pieces of any length, with
// the caller resetting the state after each finished reply as the program does.
#include "Vt31link.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto ctx = std::make_unique<TRxContext>();
    size_t at = 0;
    while (at < size) {
        // The first byte of each piece says how many line bytes follow in it.
        const size_t piece = data[at] % 32 + 1;
        ++at;
        for (size_t i = 0; i < piece && at < size; ++i, ++at)
            CharsToBuffer(ctx.get(), data + at, 1);
        const uint8_t state = ctx->Reply.State;
        if (state >= 0x11) {
            if ((state & 0x11) != 0x11) {
                const int dlc = ctx->Reply.ModeDlc[0] | (ctx->Reply.ModeDlc[1] << 8);
                if (dlc > 290 || ctx->Reply.Mode > 7)
                    __builtin_trap();
            }
            ctx->Reply.State = 0;
            ctx->RecvCounter = 0;
        } else if (ctx->RecvCounter < 0 || ctx->RecvCounter > 299) {
            __builtin_trap();
        }
    }
    return 0;
}
