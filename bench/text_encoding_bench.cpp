/*
 * Measures the text encoders on generated input: quoted-printable on Japanese UTF-8 and on
 * repeated ASCII prose, Shift_JIS to JIS conversion of the whole text and line by line, and
 * Shift_JIS to UTF-8 conversion. The conversion benchmarks set code page 932 before building their
 * input, since sjis_to_jis behaves according to the current code page. Input is made once per
 * benchmark, and the in-place conversions copy it afresh on each iteration.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "encoding/jis.h"
#include "encoding/quoted_printable.h"
#include "encoding/utf8.h"
#include "japanese_text.h"

namespace {

constexpr std::size_t megabytes = 4 << 20;

void BM_qp_encode_japanese(benchmark::State& state) {
  std::string data = japanese_text_utf8(state.range(0));
  // This is the worst-case output of 4 bytes per input byte, plus the NUL that qp_encode writes
  // after the text.
  auto out = std::make_unique<char[]>(4 * data.size() + 1);
  for (auto _ : state) {
    std::size_t length = 0;
    qp_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.get(), &length);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

void BM_qp_encode_ascii(benchmark::State& state) {
  std::string data;
  // The sentence is repeated until the range is reached, so data is a whole number of CRLF-ended
  // lines and may exceed the range by less than one line.
  while (data.size() < static_cast<std::size_t>(state.range(0))) {
    data += "The quick brown fox jumps over the lazy dog; a=b, total 100% done.\r\n";
  }
  auto out = std::make_unique<char[]>(4 * data.size() + 1);
  for (auto _ : state) {
    std::size_t length = 0;
    qp_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.get(), &length);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(state.iterations() * data.size());
}

// The whole text at once, as a -T body is converted.
void BM_sjis_to_jis_whole(benchmark::State& state) {
  set_code_page(CodePage::cp932);
  std::string source = japanese_text_932(state.range(0));
  for (auto _ : state) {
    // sjis_to_jis converts in place, so each iteration needs a fresh copy of the source, and that
    // copy is kept out of the timing.
    state.PauseTiming();
    std::string text = source;
    state.ResumeTiming();
    sjis_to_jis(text, KanjiCode::none);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * source.size());
}

// Line by line, as a body file is converted.
void BM_sjis_to_jis_lines(benchmark::State& state) {
  set_code_page(CodePage::cp932);
  std::string source = japanese_text_932(state.range(0));
  std::vector<std::string> lines;
  // The text is split after each newline, which stays on its line; a last line without one ends at
  // the end of the text.
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    end = end == std::string::npos ? source.size() : end + 1;
    lines.push_back(source.substr(start, end - start));
    start = end;
  }
  // Unlike the whole-text benchmark, the copy of each line back into work is timed here along with
  // its conversion.
  std::vector<std::string> work = lines;
  for (auto _ : state) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      work[i] = lines[i];
      sjis_to_jis(work[i], KanjiCode::none);
    }
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_sjis_to_utf8(benchmark::State& state) {
  set_code_page(CodePage::cp932);
  std::string source = japanese_text_932(state.range(0));
  for (auto _ : state) {
    std::optional<std::string> utf8 = sjis_to_utf8(source);
    benchmark::DoNotOptimize(utf8->data());
  }
  state.SetBytesProcessed(state.iterations() * source.size());
}

BENCHMARK(BM_qp_encode_japanese)->Arg(megabytes);
BENCHMARK(BM_qp_encode_ascii)->Arg(megabytes);
BENCHMARK(BM_sjis_to_jis_whole)->Arg(megabytes);
BENCHMARK(BM_sjis_to_jis_lines)->Arg(megabytes);
BENCHMARK(BM_sjis_to_utf8)->Arg(megabytes);

}  // namespace

BENCHMARK_MAIN();
