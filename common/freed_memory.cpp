#include "common/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace norvane {

// Called before threads start, so that worker threads' heaps follow the same rule.
void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    // Blocks up to this size come from the heap, where a freed block can be handed out again...
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // ...and the heap keeps up to this much free memory instead of shrinking after each file.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace norvane
