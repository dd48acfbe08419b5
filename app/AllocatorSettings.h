#pragma once
// The allocator's settings for the whole program, made once at start before
// any thread exists (main, and the benchmarks that measure the program's
// memory).
//
// Pictures, texture levels and files are decoded into buffers of megabytes
// that live for a moment. By default the allocator raises its threshold for
// giving such blocks their own mappings each time one is freed, after which
// they come from the heap and their pages stay with the process once freed:
// tens of megabytes of resident memory held for nothing. A fixed threshold
// hands every block of 256 KB or more back to the system when it is freed.
//
// The software renderer takes and frees some 6 MB of smaller blocks at each
// sphere it draws, every frame. Were the top of the heap given back to the
// system after each draw (as the trim threshold alone would have it), the
// next draw would fault it in again page by page: half of the window
// thread's time per frame, and much more on a busy machine. The heap keeps a
// pad of 16 MB above what is in use instead, so the frames reuse the same
// pages; it is given back only beyond that.
//
// Every thread that allocates would otherwise get an arena of its own (the
// renderer's rasterising threads, the picture decoders, the loaders), each
// keeping such a pad: with one arena for all the pad is kept once. Small
// blocks still come from each thread's own cache without a lock.
#include <malloc.h>

inline void SetAllocatorForFrames() {
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  mallopt(M_TOP_PAD, 16 * 1024 * 1024);
  mallopt(M_ARENA_MAX, 1);
}
