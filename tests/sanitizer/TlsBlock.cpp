// A thread-local block too large for the sanitizer allocator's size classes: each thread's copy
// is allocated on first use, in pages of its own.
namespace {
struct Block
{
    long words[1 << 17];
};
thread_local Block block;
} // namespace

extern "C" __attribute__((visibility("default"))) long *touchTlsBlock()
{
    block.words[0] = 1;
    return block.words;
}
