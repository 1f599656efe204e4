#include "core/ilvo_heap_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Ilvo {

void retainFreedHeapMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, int(RetainedHeapBytes));
#endif
}

} // namespace Ilvo
