/*
 * Gives the real clock: now is whole seconds since the epoch, truncated by duration_cast, and
 * sleep blocks the calling thread.
 */
#include "oauth/oauth_outcome.h"

#include <chrono>
#include <thread>

OAuthClock system_oauth_clock() {
  return {
      [] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
      },
      [](std::int64_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }};
}
