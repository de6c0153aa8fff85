#pragma once

// The C library's allocator, set once at start-up before any thread exists.
//
// By default glibc raises its mmap threshold to the largest mmapped block freed so far and its
// trim threshold to twice that. The speech model frees a block of about 25 MB, so afterwards a
// thread's arena keeps up to 50 MB of free memory at its top, and malloc_trim never trims the
// top of a thread's arena: the model's memory, made and freed on decoding threads, stayed with
// the process after the Voice screen had gone. Fixed thresholds keep blocks below 32 MB (the
// most the default would reach) in the arenas and give an arena's free top back once it passes
// 8 MB (above the few megabytes of a window's image).
namespace qm::launch {

void setMallocThresholds();

} // namespace qm::launch
