#include "core/HeapPolicy.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {
std::atomic<bool> trimAsked{false};
// The heaps of the policy that keeps large buffers (0: not taken), and the moments of giving tops back under way.
std::mutex policyMutex;
int keptHeaps = 0;
int givingBack = 0;

using Clock = std::chrono::steady_clock;
constexpr std::chrono::nanoseconds kLongCall = std::chrono::milliseconds(250);
std::mutex workMutex;
HeapWork* underWay = nullptr;   // the calls under way, linked through themselves: none is allocated
Clock::time_point longCallEnded{};

std::chrono::nanoseconds ProcessorTime(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}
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

HeapWork::HeapWork() : clock_(CLOCK_THREAD_CPUTIME_ID)
{
    pthread_getcpuclockid(pthread_self(), &clock_);
    began_ = ProcessorTime(clock_);
    std::lock_guard lock(workMutex);
    next_ = underWay;
    if (next_) next_->previous_ = this;
    underWay = this;
}

HeapWork::~HeapWork()
{
    const bool longCall = Worked() >= kLongCall;
    std::lock_guard lock(workMutex);
    (previous_ ? previous_->next_ : underWay) = next_;
    if (next_) next_->previous_ = previous_;
    if (longCall) longCallEnded = Clock::now();
}

std::chrono::nanoseconds HeapWork::Worked() const { return ProcessorTime(clock_) - began_; }

bool HeapInLongUse(Clock::duration quiet)
{
    std::lock_guard lock(workMutex);
    for (const HeapWork* w = underWay; w; w = w->next_)
        if (w->Worked() >= kLongCall) return true;
    return longCallEnded != Clock::time_point{} && Clock::now() - longCallEnded < quiet;
}
