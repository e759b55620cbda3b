// Independent decoders for checking what the encoders write: iconv for the character sets, the
// project's base64_decode for encoded words.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/base64.h"

// `bytes` in charset `from` as UTF-8; no result on any byte iconv cannot read.
inline std::optional<std::string> iconv_to_utf8(std::string_view bytes, const char* from) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// One ISO-2022-JP line on its own. glibc's ISO-2022-JP passes SO/SI through as control codes, so
// a line holding them is read as JIS X 0201 katakana (ESC "(I") by ISO-2022-JP-3 instead.
inline std::optional<std::string> decode_jis_line(std::string_view line) {
  if (line.find_first_of("\x0E\x0F") == std::string_view::npos) {
    return iconv_to_utf8(line, "ISO-2022-JP");
  }
  std::string designated;
  for (char c : line) {
    if (c == '\x0E') {
      designated += "\x1B(I";
    } else if (c == '\x0F') {
      designated += "\x1B(B";
    } else {
      designated += c;
    }
  }
  return iconv_to_utf8(designated, "ISO-2022-JP-3");
}

// True when an ISO-2022-JP text leaves no JIS X 0208 designation or shift-out open at its end.
inline bool ends_in_ascii(std::string_view text) {
  bool kanji = false;
  bool shifted_out = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\x0E' || text[at] == '\x0F') shifted_out = text[at] == '\x0E';
    if (text[at] != '\x1B' || at + 2 >= text.size()) continue;
    if (text[at + 1] == '$') kanji = true;
    if (text[at + 1] == '(') kanji = false;
  }
  return !kanji && !shifted_out;
}

inline std::vector<std::string> split_crlf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    std::size_t end = text.find("\r\n", at);
    lines.emplace_back(text.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return lines;
    at = end + 2;
  }
}

struct EncodedWord {
  std::string charset;
  std::string bytes;
};

// "=?charset?B?payload?=" with a payload that base64_decode accepts.
inline std::optional<EncodedWord> parse_encoded_word(std::string_view word) {
  if (!word.starts_with("=?") || !word.ends_with("?=") || word.size() < 8) return std::nullopt;
  std::size_t mark = word.find('?', 2);
  if (word.compare(mark, 3, "?B?") != 0) return std::nullopt;
  std::optional<std::string> bytes = base64_decode(word.substr(mark + 3, word.size() - mark - 5));
  if (!bytes) return std::nullopt;
  return EncodedWord{std::string(word.substr(2, mark - 2)), *bytes};
}

// A header text as a reader shows it: unfolded, each encoded word decoded on its own, blanks
// between two encoded words dropped. No result when a word does not decode by itself.
inline std::optional<std::string> decode_header_text(std::string_view header) {
  std::string unfolded;
  for (const std::string& line : split_crlf(header)) unfolded += line;
  std::string shown;
  std::string pending_blanks;
  bool last_encoded = false;
  for (std::size_t at = 0; at < unfolded.size();) {
    std::size_t end = unfolded.find_first_of(" \t", at);
    if (end == at) {
      pending_blanks += unfolded[at++];
      continue;
    }
    std::string_view token = std::string_view(unfolded).substr(at, end - at);
    at = end == std::string::npos ? unfolded.size() : end;
    std::optional<EncodedWord> word = parse_encoded_word(token);
    if (!word || !last_encoded) shown += pending_blanks;
    pending_blanks.clear();
    last_encoded = word.has_value();
    if (!word) {
      shown += token;
      continue;
    }
    std::optional<std::string> text = word->charset == "ISO-2022-JP"
                                          ? decode_jis_line(word->bytes)
                                          : iconv_to_utf8(word->bytes, "UTF-8");
    if (!text || (word->charset == "ISO-2022-JP" && !ends_in_ascii(word->bytes))) {
      return std::nullopt;
    }
    shown += *text;
  }
  return shown + pending_blanks;
}
