/*
 * Sets the calling process's core, address-space and CPU limits through setrlimit, and reports
 * which of them the kernel accepted.
 */
#include "formats/freeimage/decoder_limits.h"

#include <algorithm>
#include <cstdint>
#include <unistd.h>

namespace {
constexpr std::uint64_t kMaxAddressSpace = std::uint64_t(4) << 30;
}

DecoderLimits LimitDecodingProcess(rlim_t cpuSoftSeconds, rlim_t cpuHardSeconds)
{
    DecoderLimits applied;
    const rlimit noCore{0, 0};
    applied.noCore = setrlimit(RLIMIT_CORE, &noCore) == 0;

    std::uint64_t limit = kMaxAddressSpace;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Half of the physical memory when it can be read: 8 GiB of RAM gives 4 GiB. When it cannot be
    // read, the 4 GiB cap applies alone.
    if (pages > 0 && pageSize > 0)
        limit = std::min(limit, std::uint64_t(pages) * std::uint64_t(pageSize) / 2);
    const rlimit addressSpace{rlim_t(limit), rlim_t(limit)};
    applied.addressSpace = setrlimit(RLIMIT_AS, &addressSpace) == 0;

    // The hard limit is raised to the soft one when it is lower, since setrlimit refuses a soft
    // limit above the hard.
    const rlimit cpu{cpuSoftSeconds, std::max(cpuSoftSeconds, cpuHardSeconds)};
    applied.cpu = setrlimit(RLIMIT_CPU, &cpu) == 0;
    return applied;
}
