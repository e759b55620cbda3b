// sjis_to_jis and the detectors on any text. The first byte picks the target code (none or jis)
// and the code page the text is read in.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding/jis.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  KanjiCode target = data[0] & 1 ? KanjiCode::jis : KanjiCode::none;
  set_code_page(data[0] & 2 ? CodePage::utf8 : CodePage::cp932);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  detect_kanji_code_tail(bytes, text.size());
  KanjiCode code = detect_kanji_code(bytes, text.size());
  bool binary = looks_binary(bytes, text.size());

  std::string original = text;
  int result = sjis_to_jis(text, target);
  if (result < 1 && text != original) std::abort();
  if (current_code_page() == CodePage::cp932) {
    if (binary != (result == -1)) std::abort();
    if (!binary && (code == target || code == KanjiCode::ascii) != (result == 0)) std::abort();
  }
  return 0;
}
