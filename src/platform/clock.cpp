/*
 * Reads the system clocks: a wrapping millisecond tick from the monotonic clock, the local wall
 * time to the millisecond, and the local broken-down time with the zone's standard offset.
 */
#include "platform/clock.h"

#include <time.h>

std::uint32_t tick_count_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The full millisecond count is formed in 64 bits and then cut to 32, so it wraps; for example,
  // 5,000,000 s gives 5,000,000,000 ms, which is returned as 705,032,704.
  std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                     static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

LocalTime local_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

CalendarTime calendar_time_now() {
  // tzset fills the global timezone from TZ; localtime_r need not do that itself, so the offset
  // read below would otherwise be stale.
  tzset();
  std::time_t now = std::time(nullptr);
  CalendarTime result{};
  localtime_r(&now, &result.local);
  // timezone holds seconds west of UTC for standard time, so a zone at UTC+9 gives -32400 whether
  // or not daylight saving is in force.
  result.standard_offset_west = timezone;
  return result;
}
