#pragma once

// Under AddressSanitizer the sanitizer's allocator serves every block and keeps freed ones in its quarantine: the
// C library's heaps (what mallinfo2 counts and malloc_trim gives back) are not used, so what a test reads of them
// says nothing.
#if defined(__SANITIZE_ADDRESS__)
#define HEAP_IS_THE_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_IS_THE_SANITIZERS 1
#endif
#endif

#ifdef HEAP_IS_THE_SANITIZERS
inline constexpr bool kHeapIsTheSanitizers = true;
#else
inline constexpr bool kHeapIsTheSanitizers = false;
#endif
