/*
 * Unsigned 32-bit subtraction keeps the span right even when the tick counter wraps.
 */
#include "message/progress.h"

#include "platform/clock.h"

ElapsedTime elapsed_since(std::uint32_t start_tick) {
  std::uint32_t elapsed = tick_count_ms() - start_tick;
  return {static_cast<long>(elapsed / 1000), static_cast<long>(elapsed % 1000)};
}
