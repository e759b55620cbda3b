// encode_header_jis and encode_header_utf8 on any text; the first byte picks the code page.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding/header_word.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  set_code_page(data[0] & 1 ? CodePage::utf8 : CodePage::cp932);
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string utf8 = text;
  encode_header_utf8(utf8);
  if (!text.empty() && (!utf8.starts_with("=?utf-8?B?") || !utf8.ends_with("?="))) std::abort();
  if (text.empty() && !utf8.empty()) std::abort();

  std::string jis = text;
  encode_header_jis(jis);
  // Whatever holds JIS X 0208 after conversion must have become an encoded word.
  if (jis.find("\x1B$B") != std::string::npos) std::abort();
  return 0;
}
