// Time: a millisecond tick, local time and the standard-time offset.
#pragma once

#include <cstdint>
#include <ctime>

// Milliseconds of a monotonic clock, modulo 2^32 (wraps like a 32-bit tick count).
std::uint32_t tick_count_ms();

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
};
LocalTime local_time_now();

// The current calendar time as local broken-down time (TZ honoured) together with the standard
// time offset in seconds west of UTC, without any daylight-saving part.
struct CalendarTime {
  std::tm local;
  long standard_offset_west;
};
CalendarTime calendar_time_now();
