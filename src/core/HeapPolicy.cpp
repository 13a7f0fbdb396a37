#include "core/HeapPolicy.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
std::atomic<bool> trimAsked{false};
// The heaps of the policy that keeps large buffers (0: not taken), and the moments of giving tops back under way.
std::mutex policyMutex;
int keptHeaps = 0;
int givingBack = 0;
}

void KeepLargeBuffersInHeap(int heaps)
{
    std::lock_guard lock(policyMutex);
    keptHeaps = heaps;
    givingBack = 0;
    mallopt(M_MMAP_MAX, 0);   // large blocks from the heap too, where they are reused
    // Threads share a few heaps: with one heap per thread, a list served by another thread than the last one
    // finds no freed memory to reuse, and each thread would keep a heap of its own.
    mallopt(M_ARENA_MAX, heaps < 1 ? 1 : heaps);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void GiveBackHeapTops()
{
    std::lock_guard lock(policyMutex);
    ++givingBack;
    // The allocator's own defaults: a top cut back to 128 KB once it holds more than that.
    mallopt(M_TOP_PAD, 128 << 10);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

void KeepHeapTopsAgain()
{
    std::lock_guard lock(policyMutex);
    if (givingBack > 0 && --givingBack > 0) return;
    if (keptHeaps == 0) return;   // the allocator's own policy: it gives tops back by itself
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void ReleaseThisThreadsHeapNow()
{
    GiveBackHeapTops();
    ReleaseThisThreadsHeap();
    malloc_trim(0);
    KeepHeapTopsAgain();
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
