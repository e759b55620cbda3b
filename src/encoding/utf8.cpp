/*
 * Empty text gives nothing; under a UTF-8 code page the text is copied, otherwise it is converted
 * from code page 932.
 */
#include "encoding/utf8.h"

#include "platform/codepage.h"

std::optional<std::string> sjis_to_utf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (current_code_page() == CodePage::utf8) return std::string(text);
  return cp932_to_utf8(text);
}
