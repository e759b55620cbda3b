// Elapsed time for the progress lines of info mode.
#pragma once

#include <cstdint>

// Milliseconds since the SMTP session's start tick (a 32-bit tick difference), split for the
// "(%ld.%ldsec)" of the progress lines: whole seconds, and the remaining milliseconds printed
// without leading zeros.
struct ElapsedTime {
  long seconds;
  long milliseconds;
};
ElapsedTime elapsed_since(std::uint32_t start_tick);
