#pragma once
// How the process keeps memory it has freed.

// A long list (100,000 members) passes through buffers of tens of megabytes on both sides of the wire. Taken
// from the system afresh for every buffer and handed back after it, that memory is faulted in page by page
// each time, which costs more than the work on the data. Kept in the heap, the next list reuses it.
// Trade-off: the process keeps the heap of its largest list (up to 512 MB free before trimming) in each of its
// heaps. Threads share `heaps` heaps: a program with one busy thread needs two; a service whose threads all
// allocate at once needs about one per core, or they queue on the heaps' locks (with two heaps and 16 threads
// a quarter of the service's time went to waiting for them).
void KeepLargeBuffersInHeap(int heaps = 2);
