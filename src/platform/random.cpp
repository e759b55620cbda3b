/*
 * Fills a buffer from the kernel's getrandom call.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

std::optional<std::string> random_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::size_t filled = 0;
  while (filled < n) {
    ssize_t got = getrandom(bytes.data() + filled, n - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    // Short reads continue from where they stopped and EINTR is retried; n of 0 yields an empty
    // string.
    if (got <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}
