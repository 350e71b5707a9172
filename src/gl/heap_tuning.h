// Keeps freed heap in the process: glibc otherwise gives it back to the kernel after every frame,
// and the software renderer faults every page in again (a frame then varied one to four times).
// Called first thing by the program and by the benchmarks, so both measure the same heap.
#pragma once

#include <malloc.h>

namespace gl {

/// Raises glibc's trim and mmap thresholds; call once before the first frame.
inline void keep_freed_heap()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

}  // namespace gl
