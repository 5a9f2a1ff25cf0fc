#pragma once
// The resource limits of a process that decodes untrusted files: vistrel-decoder and the
// desktop's thumbnailer run under the same ones.

#include <sys/resource.h>

// CPU seconds one file may take to decode.
inline constexpr rlim_t kDecodeCpuSeconds = 30;

struct DecoderLimits
{
    bool noCore = false;       // a crash leaves no core file with the file's bytes in it
    bool addressSpace = false; // at most 4 GiB, and at most half the machine's memory
    bool cpu = false;          // the CPU seconds given
};

// Applies the limits to the calling process; the soft CPU limit sends SIGXCPU, the hard one
// SIGKILL. Says which of them took.
DecoderLimits LimitDecodingProcess(rlim_t cpuSoftSeconds, rlim_t cpuHardSeconds);
