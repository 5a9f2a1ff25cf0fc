#pragma once
// The system calls vistrel-decoder keeps once its descriptors and limits are in place.

// Confines the calling thread, and every thread it starts later, to the calls the decoder and
// the library need; any other call fails with EPERM. Signals may reach the calling process only.
// Load it while the process has one thread. False when the filter could not be loaded, and the
// process then runs unfiltered.
bool AllowSyscalls();
