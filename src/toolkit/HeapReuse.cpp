#include "toolkit/HeapReuse.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Systemf {

bool KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    // Setting either value also stops the library from adjusting both on its
    // own, so both are set: a large block then comes from the reused heap
    // rather than from a mapping of its own that is returned when freed.
    constexpr int kMiB = 1024 * 1024;
    return mallopt(M_MMAP_THRESHOLD, 32 * kMiB) == 1 && mallopt(M_TRIM_THRESHOLD, 64 * kMiB) == 1;
#else
    return false;
#endif
}

}  // namespace Systemf
