// tls_block_helper <library>: loads the library, touches its thread-local block and prints
// where in its page the block begins; then ends as every program does, through the leak check.
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tls_block_helper <library>\n");
        return 2;
    }
    void *library = ::dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "tls_block_helper: %s\n", ::dlerror());
        return 2;
    }
    using Touch = long *(*)();
    const auto touch = reinterpret_cast<Touch>(::dlsym(library, "touchTlsBlock"));
    if (!touch) {
        std::fprintf(stderr, "tls_block_helper: %s\n", ::dlerror());
        return 2;
    }
    std::printf("%u\n", unsigned(reinterpret_cast<std::uintptr_t>(touch()) % 4096));
    std::fflush(stdout);
    return 0;
}
