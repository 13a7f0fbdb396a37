#include "core/HeapPolicy.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<bool> trimAsked{false};
}

void KeepLargeBuffersInHeap(int heaps)
{
    mallopt(M_MMAP_MAX, 0);   // large blocks from the heap too, where they are reused
    // Threads share a few heaps: with one heap per thread, a list served by another thread than the last one
    // finds no freed memory to reuse, and each thread would keep a heap of its own.
    mallopt(M_ARENA_MAX, heaps < 1 ? 1 : heaps);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void GiveBackHeapTops()
{
    // The allocator's own defaults: a top cut back to 128 KB once it holds more than that.
    mallopt(M_TOP_PAD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

void ReleaseThisThreadsHeap()
{
    // A block of the size at which a free looks at its heap's top, taken from this thread's heap (no mapping of
    // its own: M_MMAP_MAX is 0) and freed; written to, so that the pair is not left out by the compiler.
    constexpr size_t kBlock = 128u << 10;
    void* block = std::malloc(kBlock);
    if (!block) return;
    static_cast<volatile char*>(block)[0] = 1;
    std::free(block);
}

void AskForHeapTrim() { trimAsked.store(true, std::memory_order_release); }

bool TakeHeapTrimRequest()
{
    return trimAsked.load(std::memory_order_relaxed) && trimAsked.exchange(false, std::memory_order_acq_rel);
}
