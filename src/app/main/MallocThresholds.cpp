#include "app/main/MallocThresholds.hpp"

#include <malloc.h>

namespace qm::launch {

void setMallocThresholds() {
    constexpr int mmapThreshold = 32 * 1024 * 1024;
    constexpr int trimThreshold = 8 * 1024 * 1024;
    // Setting either ends glibc's adjusting of both.
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

} // namespace qm::launch
