#pragma once

#include <cstddef>

namespace Ilvo {

// Free memory the process keeps at the top of each heap before handing it back
// to the system.
constexpr size_t RetainedHeapBytes = size_t(16) << 20;

// Lets freed heap memory stay with the process up to RetainedHeapBytes: the
// graphics driver frees and takes again its per-submission memory every
// frame, and memory returned in between comes back one page fault at a time.
// Does nothing where the C library has no such setting.
void retainFreedHeapMemory();

} // namespace Ilvo
