#include "message/progress.h"

#include <cstdint>

#include "platform/clock.h"
#include "protocol/smtp_session.h"

ElapsedTime elapsed_since_session_start() {
  std::uint32_t elapsed = tick_count_ms() - session_start_tick;
  return {static_cast<long>(elapsed / 1000), static_cast<long>(elapsed % 1000)};
}
