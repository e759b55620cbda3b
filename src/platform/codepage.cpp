#include "platform/codepage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

CodePage selected_code_page = CodePage::cp932;

// Converts with iconv; on a byte sequence the source charset cannot read or the target cannot
// hold, writes `replacement` and skips one source character (`skip` bytes decides how many).
// Counts the replacements made, so a replacement character of the text itself is never counted.
template <typename SkipFn>
CountedText convert(const char* to, const char* from, std::string_view text,
                    std::string_view replacement, SkipFn skip) {
  std::string out;
  std::size_t replaced = 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {std::string(text), 0};
  out.resize(text.size() * 3 + 16);
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::size_t used = 0;
  while (in_left > 0) {
    char* out_ptr = out.data() + used;
    std::size_t out_left = out.size() - used;
    std::size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    used = out.size() - out_left;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: an unreadable or unmappable character.
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + replacement.size());
    out.replace(used, replacement.size(), replacement);
    used += replacement.size();
    ++replaced;
    std::size_t n = skip(in_ptr, in_left);
    in_ptr += n;
    in_left -= n;
  }
  iconv_close(cd);
  out.resize(used);
  return {std::move(out), replaced};
}

std::size_t utf8_sequence_length(const char* text, std::size_t remaining) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t want = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (want > remaining) return 1;
  for (std::size_t i = 1; i < want; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return want;
}

std::size_t cp932_sequence_length(const char* text, std::size_t remaining) {
  if (remaining < 2 || !is_cp932_lead_byte(static_cast<unsigned char>(text[0]))) return 1;
  // A lead byte before a byte that cannot follow it stands alone, so the next one is not lost.
  return is_cp932_trail_byte(static_cast<unsigned char>(text[1])) ? 2 : 1;
}

bool names_utf8(const char* name) {
  return name != nullptr && (strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0);
}

}  // namespace

CodePageOrigin select_code_page_from_locale() {
  const char* chosen = std::getenv("ORVEL_CODEPAGE");
  if (names_utf8(chosen) || (chosen != nullptr && strcasecmp(chosen, "CP932") == 0)) {
    selected_code_page = names_utf8(chosen) ? CodePage::utf8 : CodePage::cp932;
    return CodePageOrigin::override;
  }
  const char* locale = setlocale(LC_CTYPE, "");
  // A locale that is not installed leaves the C locale in place.
  bool plain =
      locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
  bool utf8 = names_utf8(nl_langinfo(CODESET));
  selected_code_page = utf8 ? CodePage::utf8 : CodePage::cp932;
  // Number formatting and everything else stay in the C locale.
  setlocale(LC_CTYPE, "C");
  return plain && !utf8 ? CodePageOrigin::plain_locale : CodePageOrigin::locale;
}

CodePage current_code_page() {
  return selected_code_page;
}

void set_code_page(CodePage code_page) {
  selected_code_page = code_page;
}

std::string output_text(std::string_view utf8_text) {
  if (selected_code_page == CodePage::utf8) return std::string(utf8_text);
  return utf8_to_cp932(utf8_text);
}

bool is_non_ascii_utf8(std::string_view text) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The ranges of well-formed sequences: no overlong forms, surrogates or values past U+10FFFF.
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    auto second = static_cast<unsigned char>(text[i + 1]);
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    beyond_ascii = true;
    i += length;
  }
  return beyond_ascii;
}

std::size_t character_length(const char* text, std::size_t remaining) {
  if (remaining == 0) return 0;
  return selected_code_page == CodePage::utf8 ? utf8_sequence_length(text, remaining)
                                              : cp932_sequence_length(text, remaining);
}

std::string utf8_to_cp932(std::string_view utf8_text) {
  return utf8_to_cp932_counted(utf8_text).text;
}

CountedText utf8_to_cp932_counted(std::string_view utf8_text) {
  for (char c : utf8_text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return convert("CP932", "UTF-8", utf8_text, "\x81\xAC", utf8_sequence_length);
    }
  }
  return {std::string(utf8_text), 0};
}

std::optional<std::string> cp932_to_utf8(std::string_view cp932_text) {
  if (cp932_text.empty()) return std::nullopt;
  return convert("UTF-8", "CP932", cp932_text, "\xEF\xBF\xBD", cp932_sequence_length).text;
}
