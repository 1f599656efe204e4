#pragma once
// The workload processor as the application drives it. Least form until the
// workload processor lands: no workload exists, so there is no thread and
// every wait returns at once.

#include <cstdint>

namespace Ilvo {

struct WorkloadProcessor {
    void setup() {}
    void waitForWorkloadId(uint64_t) {}
    void waitForIdle() {}
    void releaseTargets() {}
};

} // namespace Ilvo
