#include "driver/memory_policy.h"

#include <malloc.h>

namespace zarnel {

void KeepFreedMemory() {
  // Blocks up to 256 MiB come from the heap (and are reused once freed)
  // instead of a mapping of their own; the heap is trimmed only when more
  // than 512 MiB at its top are free.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
}

}  // namespace zarnel
