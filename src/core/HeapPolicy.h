#pragma once
// How the process keeps memory it has freed.
#include <time.h>

#include <chrono>

// A long list (100,000 members) passes through buffers of tens of megabytes on both sides of the wire. Taken
// from the system afresh for every buffer and handed back after it, that memory is faulted in page by page
// each time, which costs more than the work on the data. Kept in the heap, the next list reuses it.
// Trade-off: the process keeps the heap of its largest list (up to 512 MB free before trimming) in each of its
// heaps. Threads share `heaps` heaps: a program with one busy thread needs two; a service whose threads all
// allocate at once needs about one per core, or they queue on the heaps' locks (with two heaps and 16 threads
// a quarter of the service's time went to waiting for them).
void KeepLargeBuffersInHeap(int heaps = 2);

// Giving the kept memory back, now and then (a service once it is quiet). malloc_trim() gives back the free pages
// amid every heap and the free top of the first heap only: a heap of the other threads gives its top back only at
// a free of 64 KB or more that leaves more there than the trim threshold beyond the top pad, which the policy
// above never does. So, for a moment, from GiveBackHeapTops to KeepHeapTopsAgain (the last of those under way): each
// heap gives back its free top beyond a little at its next such free, which ReleaseThisThreadsHeap makes on the
// calling thread's heap; every thread that frees large blocks meanwhile does the same for its own.
// ReleaseThisThreadsHeapNow is the three at once, with the free pages amid every heap given back meanwhile, for a
// thread that has just let go of much (idle connections closed).
void GiveBackHeapTops();
void KeepHeapTopsAgain();
void ReleaseThisThreadsHeap();
void ReleaseThisThreadsHeapNow();

// A call being worked out, from its start to its answer. A long call frees and takes its buffers again over and
// over (a year's sale lines build 270 MB of answer), and the next long call takes what the last one freed: memory
// given back amid such a call, or between two of them, is faulted in again page by page, which made the call half
// again as long. HeapInLongUse says whether a call under way has worked (its thread's processor time) longer than
// a little while, or one such ended less than `quiet` ago: no trim gives memory back meanwhile. A call that has
// worked little has taken little, and a trim then costs it no more than one just before it; a call that waits
// (for the store's write lock, say) takes nothing meanwhile: neither holds a trim back, so a busy service still
// gives memory back.
class HeapWork {
public:
    HeapWork();
    ~HeapWork();
    HeapWork(const HeapWork&) = delete;
    HeapWork& operator=(const HeapWork&) = delete;
    std::chrono::nanoseconds Worked() const;   // from any thread, while it is under way

private:
    friend bool HeapInLongUse(std::chrono::steady_clock::duration quiet);
    clockid_t clock_;   // its thread's processor time
    std::chrono::nanoseconds began_;
    HeapWork* previous_ = nullptr;   // the other calls under way
    HeapWork* next_ = nullptr;
};
bool HeapInLongUse(std::chrono::steady_clock::duration quiet);

// Memory let go outside any call (idle database connections closed, say): whoever gives the process's freed memory
// back (the service's front, once it is quiet) is asked to do so soon. TakeHeapTrimRequest says whether it was
// asked since it last looked.
void AskForHeapTrim();
bool TakeHeapTrimRequest();
