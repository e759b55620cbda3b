// base64_decode on any text, and every encoder on any bytes with exactly the room it asks for.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "encoding/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // size / 4 * 3 + 1 bounds what decoding size characters can yield; arbitrary input may fail to
  // decode, and that result is not checked.
  auto decoded = std::make_unique<unsigned char[]>(size / 4 * 3 + 1);
  std::size_t decoded_length = 0;
  base64_decode(reinterpret_cast<const char*>(data), size, decoded.get(), &decoded_length);

  std::size_t length = base64_encoded_length(size);
  auto text = std::make_unique<char[]>(length);
  // Encoding into exactly base64_encoded_length bytes must succeed, and decoding that text must
  // give back exactly size bytes equal to the input.
  if (base64_encode(data, size, text.get(), length, nullptr) != 0) std::abort();
  auto round_trip = std::make_unique<unsigned char[]>(length / 4 * 3 + 1);
  if (base64_decode(text.get(), length, round_trip.get(), &decoded_length) != 0) std::abort();
  if (decoded_length != size || std::memcmp(round_trip.get(), data, size) != 0) std::abort();

  std::size_t lines_size = base64_lines_size(size);
  auto lines = std::make_unique<char[]>(lines_size);
  // With one byte less than base64_lines_size the encoder must refuse with -2; empty input is
  // excused from this check.
  if (base64_encode_lines(data, size, lines.get(), lines_size - 1, nullptr) != -2 && size > 0) {
    std::abort();
  }
  if (base64_encode_lines(data, size, lines.get(), lines_size, nullptr) != 0) std::abort();
  return 0;
}
