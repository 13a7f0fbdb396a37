#include "core/HeapPolicy.h"

#include <malloc.h>

void KeepLargeBuffersInHeap(int heaps)
{
    mallopt(M_MMAP_MAX, 0);   // large blocks from the heap too, where they are reused
    // Threads share a few heaps: with one heap per thread, a list served by another thread than the last one
    // finds no freed memory to reuse, and each thread would keep a heap of its own.
    mallopt(M_ARENA_MAX, heaps < 1 ? 1 : heaps);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}
