/*
 * Folds header text to the header line limit and writes bytes as base64 encoded words. Text that
 * already fits comes back unchanged. Otherwise fold_header_text splits it into words, each with
 * its leading blanks, and place_word puts each word on the current line, on a new line, or through
 * place_cut_word as smaller encoded words. FoldedText carries the current column and whether the
 * last word placed was encoded, which decides how the next word's blanks are written.
 */
#include "encoding/header_fold.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "encoding/base64.h"
#include "encoding/header_word.h"
#include "encoding/text_cut.h"

namespace {

constexpr std::string_view jis_label = "ISO-2022-JP";
constexpr std::string_view utf8_label = "utf-8";

// Bytes that one word of longest_encoded_word characters carries: whole base64 groups only.
std::size_t payload_limit(Charset charset) {
  std::size_t label = charset == Charset::utf8 ? utf8_label.size() : jis_label.size();
  std::size_t frame = label + 7;  // "=?" label "?B?" ... "?="
  // For example, with a 75-character word, utf-8 has a 12-character frame, giving (75 - 12) / 4 *
  // 3 = 45 bytes.
  return (longest_encoded_word - frame) / 4 * 3;
}

std::vector<std::string> header_words(std::string_view bytes, Charset charset) {
  std::vector<std::string> words;
  for (const TextPiece& piece : cut_text(bytes, charset, {payload_limit(charset), false})) {
    std::string converted;
    append_piece(converted, bytes, piece);
    words.push_back(encode_header_word(converted, charset));
  }
  return words;
}

bool same_label(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

struct DecodedWord {
  Charset charset;
  std::string bytes;
};

// A "B" encoded word in one of the two charsets this program writes.
std::optional<DecodedWord> decode_encoded_word(std::string_view word) {
  if (word.size() < 8 || !word.starts_with("=?") || !word.ends_with("?=")) return std::nullopt;
  std::size_t mark = word.find('?', 2);
  // Rejects a word whose "?B?" would run into the closing "?=".
  if (mark == std::string_view::npos || mark + 3 > word.size() - 2 ||
      (word[mark + 1] != 'B' && word[mark + 1] != 'b') || word[mark + 2] != '?') {
    return std::nullopt;
  }
  std::string_view label = word.substr(2, mark - 2);
  Charset charset = Charset::iso2022jp;
  // Labels compare without regard to case, so "UTF-8" is recognised as well as "utf-8".
  if (same_label(label, utf8_label)) {
    charset = Charset::utf8;
  } else if (!same_label(label, jis_label)) {
    return std::nullopt;
  }
  std::optional<std::string> bytes =
      base64_decode(word.substr(mark + 3, word.size() - 2 - mark - 3));
  if (!bytes) return std::nullopt;
  return DecodedWord{charset, std::move(*bytes)};
}

// The first line starts at column `before` and later lines start at 0. Only the last line must
// also leave room for `after`.
bool lines_fit(std::string_view text, std::size_t before, std::size_t after) {
  std::size_t column = before;
  std::size_t at = 0;
  for (;;) {
    std::size_t end = text.find("\r\n", at);
    std::size_t line = (end == std::string_view::npos ? text.size() : end) - at;
    if (end == std::string_view::npos) return column + line + after <= longest_header_line;
    if (column + line > longest_header_line) return false;
    column = 0;
    at = end + 2;
  }
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// The folded text being written and the length of its current line.
struct FoldedText {
  std::string text;
  std::size_t column;
  bool last_word_encoded = false;
};

void place(FoldedText& out, std::string_view blanks, std::string_view word, bool new_line) {
  if (new_line) {
    out.text += "\r\n";
    out.column = 0;
  }
  out.text.append(blanks).append(word);
  out.column += blanks.size() + word.size();
}

// A word too long for any line: its own bytes cut into encoded words, one to a line. A plain word
// right after encoded words takes its blanks into its first word, as readers drop the blanks
// between two encoded words.
void place_cut_word(FoldedText& out, std::string_view blanks, std::string_view word,
                    std::size_t tail, Charset charset) {
  std::vector<std::string> words;
  // An encoded word that is too long is decoded and re-encoded as smaller words in its own
  // charset, rather than being cut as raw text.
  if (std::optional<DecodedWord> decoded = decode_encoded_word(word)) {
    words = header_words(decoded->bytes, decoded->charset);
  } else if (out.last_word_encoded && !blanks.empty()) {
    // The blanks are encoded inside the first word and replaced by one space. Without this they
    // would sit between two encoded words and be lost on reading.
    words = header_words(std::string(blanks) + std::string(word), charset);
    blanks = " ";
  } else {
    words = header_words(word, charset);
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view separator = i == 0 ? blanks : " ";
    std::size_t end = i + 1 == words.size() ? tail : 0;
    bool fits = out.column + separator.size() + words[i].size() + end <= longest_header_line;
    // Every piece after the first goes on a new line. The first piece breaks the line only if it
    // does not fit and has blanks to fold at.
    place(out, separator, words[i], i != 0 || (!fits && !separator.empty()));
  }
  out.last_word_encoded = true;
}

void place_word(FoldedText& out, std::string_view blanks, std::string_view word, std::size_t tail,
                Charset charset) {
  if (out.column + blanks.size() + word.size() + tail <= longest_header_line) {
    place(out, blanks, word, false);
  } else if (!blanks.empty() && blanks.size() + word.size() + tail <= longest_header_line) {
    // The word fits on a fresh line led by its own blanks, so the break goes before them.
    place(out, blanks, word, true);
  } else {
    place_cut_word(out, blanks, word, tail, charset);
    return;
  }
  out.last_word_encoded = decode_encoded_word(word).has_value();
}

std::size_t last_word_begin(std::string_view text) {
  std::size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string_view::npos) return std::string_view::npos;
  std::size_t blank = text.find_last_of(" \t\n", end);
  // Start of the last word, the only one that must leave room for `after`. A text of blanks alone
  // has none, so no word matches.
  return blank == std::string_view::npos ? 0 : blank + 1;
}

}  // namespace

std::string encode_header_words(std::string_view bytes, Charset charset) {
  std::string joined;
  for (const std::string& word : header_words(bytes, charset)) {
    if (!joined.empty()) joined += "\r\n ";
    joined += word;
  }
  return joined;
}

std::string fold_header_text(std::string_view text, std::size_t before, std::size_t after,
                             Charset charset) {
  if (lines_fit(text, before, after)) return std::string(text);
  FoldedText out{{}, before};
  std::size_t last_word = last_word_begin(text);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, 2, "\r\n") == 0) {
      // A CR LF already in the text is kept as a line break and resets the column to 0.
      place(out, "", "", true);
      at += 2;
      continue;
    }
    std::size_t word_begin = at;
    while (word_begin < text.size() && is_blank(text[word_begin])) ++word_begin;
    std::size_t word_end = word_begin;
    while (word_end < text.size() && !is_blank(text[word_end]) &&
           text.compare(word_end, 2, "\r\n") != 0) {
      ++word_end;
    }
    std::string_view blanks = text.substr(at, word_begin - at);
    std::string_view word = text.substr(word_begin, word_end - word_begin);
    if (word.empty()) {
      // Trailing blanks with no word after them are appended as they are.
      place(out, blanks, "", false);
    } else {
      place_word(out, blanks, word, word_begin == last_word ? after : 0, charset);
    }
    at = word_end;
  }
  return out.text;
}
