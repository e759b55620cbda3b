/*
 * Measures base64 throughput for four operations: whole-buffer encoding, line-wrapped encoding of
 * generated Japanese text, whole-line block encoding and decoding. Each benchmark builds its input
 * and output buffers once, outside the timed loop, so only the encoder or decoder call is
 * measured. Each one reports throughput through SetBytesProcessed.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "encoding/base64.h"
#include "japanese_text.h"

namespace {

// 4 << 20 is 4,194,304 bytes, the main size every benchmark here is registered with.
constexpr std::size_t megabytes = 4 << 20;

// The fixed seed and the linear congruential step make every run produce the same input, and each
// byte takes bits 16 to 23 of the state after its step.
std::string pattern_bytes(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t state = 99;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

const unsigned char* bytes_of(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

void BM_base64_encode(benchmark::State& state) {
  std::string data = pattern_bytes(state.range(0));
  // The capacity passed is one byte more than base64_encoded_length; the last argument is nullptr,
  // so the written length is not collected.
  std::string out(base64_encoded_length(data.size()) + 1, '\0');
  for (auto _ : state) {
    base64_encode(bytes_of(data), data.size(), out.data(), out.size(), nullptr);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_base64_encode_lines(benchmark::State& state) {
  std::string data = japanese_text_utf8(state.range(0));
  std::string out(base64_lines_size(data.size()) + 1, '\0');
  for (auto _ : state) {
    base64_encode_lines(bytes_of(data), data.size(), out.data(), out.size(), nullptr);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_base64_encode_line_block(benchmark::State& state) {
  // The size is cut down to whole lines, because base64_encode_line_block is given a line count
  // and an output of exactly lines * base64_line_output; any remainder below one line is never
  // generated.
  std::size_t lines = state.range(0) / base64_line_input;
  std::string data = pattern_bytes(lines * base64_line_input);
  std::string out(lines * base64_line_output, '\0');
  for (auto _ : state) {
    base64_encode_line_block(bytes_of(data), lines, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_base64_decode(benchmark::State& state) {
  std::string text = base64_encode(pattern_bytes(state.range(0)));
  // text.size() / 4 * 3 bounds what that many base64 characters can decode to, and one more byte
  // is allocated beyond it.
  std::string out(text.size() / 4 * 3 + 1, '\0');
  for (auto _ : state) {
    std::size_t decoded = 0;
    base64_decode(text.data(), text.size(), reinterpret_cast<unsigned char*>(out.data()), &decoded);
    benchmark::DoNotOptimize(decoded);
  }
  // Unlike the encoders, decoding is credited with the encoded characters it reads, not the bytes
  // it produces.
  state.SetBytesProcessed(state.iterations() * text.size());
}

BENCHMARK(BM_base64_encode)->Arg(megabytes)->Arg(64 << 10);
BENCHMARK(BM_base64_encode_lines)->Arg(megabytes);
BENCHMARK(BM_base64_encode_line_block)->Arg(megabytes);
BENCHMARK(BM_base64_decode)->Arg(megabytes);

}  // namespace

BENCHMARK_MAIN();
