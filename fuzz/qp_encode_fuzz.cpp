// qp_encode on any bytes, in an output of exactly the documented worst-case size.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "encoding/quoted_printable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto output = std::make_unique<char[]>(4 * size + 1);
  std::size_t length = 0;
  qp_encode(data, size, output.get(), &length);
  if (length > 4 * size || output[length] != '\0') std::abort();
  std::size_t line_start = 0;
  for (std::size_t at = 0; at + 1 < length; ++at) {
    if (output[at] != '\r') continue;
    if (output[at + 1] != '\n' || at - line_start > 77) std::abort();
    line_start = at + 2;
  }
  if (length - line_start > 77) std::abort();
  return 0;
}
