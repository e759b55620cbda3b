#include "encoding/jis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/codepage.h"

namespace {

constexpr unsigned char escape = 0x1B;
constexpr unsigned char shift_out = 0x0E;
constexpr unsigned char shift_in = 0x0F;
constexpr unsigned char kanji_in[3] = {0x1B, '$', 'B'};
// JIS X 0201 Roman rather than ASCII: what Japanese mail readers have always been sent.
constexpr unsigned char kanji_out[3] = {0x1B, '(', 'J'};

constexpr std::size_t detection_window = 1024;

constexpr bool is_katakana_byte(unsigned char byte) {
  return byte >= 0xA0 && byte <= 0xDF;
}
bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

constexpr std::array<bool, 256> make_binary_code_table() {
  std::array<bool, 256> table{};
  for (int code : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0B, 0x10, 0x11, 0x12,
                   0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1C, 0x1D, 0x1E, 0x1F}) {
    table[code] = true;
  }
  return table;
}

constexpr std::array<bool, 256> binary_code_table = make_binary_code_table();

// IBM extended characters have no JIS X 0208 code of their own; each row moves a run of them onto
// the code page's duplicate of the same characters (the NEC-selected IBM rows 0xED40-0xEEFC, or
// the NEC special characters and JIS symbols for the roman numerals and the few signs), whose
// codes the plain arithmetic then puts in JIS rows 13 and 89 to 92.
struct IbmExtensionRange {
  std::uint16_t start, end, offset;
};

constexpr IbmExtensionRange ibm_extension_ranges[] = {
    {0xFA40, 0xFA49, 0x0B51},  // small roman numerals, NEC-selected
    {0xFA4A, 0xFA53, 0x72F6},  // roman numerals, NEC row 13
    {0xFA54, 0xFA57, 0x0B5B},  // not sign, broken bar, quotes, NEC-selected
    {0xFA58, 0xFA58, 0x72CE},  // parenthesised kabu, NEC row 13
    {0xFA59, 0xFA59, 0x72D7},  // numero sign, NEC row 13
    {0xFA5A, 0xFA5A, 0x72D6},  // telephone sign, NEC row 13
    {0xFA5B, 0xFA5B, 0x7875},  // because, JIS X 0208
    {0xFA5C, 0xFA7E, 0x0D1C},  // kanji, NEC-selected from here on
    {0xFA80, 0xFA9B, 0x0D1D},  // kanji
    {0xFA9C, 0xFAFC, 0x0D1C},  // kanji
    {0xFB40, 0xFB5B, 0x0D5F},  // kanji
    {0xFB5C, 0xFB7E, 0x0D1C},  // kanji
    {0xFB80, 0xFB9B, 0x0D1D},  // kanji
    {0xFB9C, 0xFBFC, 0x0D1C},  // kanji
    {0xFC40, 0xFC4B, 0x0D5F},  // kanji
};

// An ESC at `at`: either an ISO-2022-JP sequence that makes the text jis, or the byte the scan
// looks at next (the one after ESC or after ESC "$"), or the end of the text.
struct EscapeScan {
  bool is_jis;
  std::size_t next;
};

EscapeScan scan_escape(const unsigned char* text, std::size_t length, std::size_t at) {
  if (at + 1 >= length) return {false, length};
  if (text[at + 1] == 'K') return {true, at};
  if (text[at + 1] != '$') return {false, at + 1};
  if (at + 2 >= length) return {false, length};
  if (text[at + 2] == 'B' || text[at + 2] == '@') return {true, at};
  return {false, at + 2};
}

enum class ByteClass : unsigned char { other, lead, katakana };

constexpr std::array<ByteClass, 256> make_byte_class_table() {
  std::array<ByteClass, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    if (is_cp932_lead_byte(byte)) table[byte] = ByteClass::lead;
    if (is_katakana_byte(byte)) table[byte] = ByteClass::katakana;
  }
  return table;
}

constexpr std::array<ByteClass, 256> byte_class_table = make_byte_class_table();

// At most one of JIS X 0208 and shifted-out katakana is on at a time.
enum class ShiftState : unsigned char { roman, kanji, kana };

struct JisWriter {
  unsigned char* out;
  ShiftState state = ShiftState::roman;

  void put(unsigned char byte) { *out++ = byte; }
  void put_sequence(const unsigned char (&sequence)[3]) {
    std::copy(sequence, sequence + 3, out);
    out += 3;
  }
  void enter(ShiftState wanted) {
    if (state == wanted) return;
    leave();
    if (wanted == ShiftState::kanji) put_sequence(kanji_in);
    if (wanted == ShiftState::kana) put(shift_out);
    state = wanted;
  }
  void leave() {
    if (state == ShiftState::kanji) put_sequence(kanji_out);
    if (state == ShiftState::kana) put(shift_in);
    state = ShiftState::roman;
  }
};

constexpr JisPair moved_pair_to_jis(unsigned char lead, unsigned char trail) {
  auto first = static_cast<unsigned char>(lead <= 0x9F ? 2 * (lead - 0x70) : 2 * (lead - 0xB0));
  if (trail >= 0x9F) return {first, static_cast<unsigned char>(trail - 0x7E)};
  return {static_cast<unsigned char>(first - 1),
          static_cast<unsigned char>(trail < 0x7F ? trail - 0x1F : trail - 0x20)};
}

constexpr JisPair pair_to_jis(unsigned char lead, unsigned char trail) {
  unsigned value = lead << 8 | trail;
  if (value >= 0xFA01 && value <= 0xFCFF) {
    for (const IbmExtensionRange& range : ibm_extension_ranges) {
      if (value >= range.start && value <= range.end) {
        value -= range.offset;
        break;
      }
    }
  }
  return moved_pair_to_jis(static_cast<unsigned char>(value >> 8),
                           static_cast<unsigned char>(value));
}

// The converter's view of every byte pair that starts with 0x80-0xFF: the JIS code to write, or
// zero where the second byte is no trail byte and the pair goes out unchanged. One lookup keeps
// the loop free of the arithmetic's branches.
struct PairTable {
  std::uint16_t codes[128 * 256];
};

constexpr PairTable make_pair_table() {
  PairTable table{};
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      if (!is_cp932_trail_byte(trail)) continue;
      JisPair pair = pair_to_jis(lead, trail);
      table.codes[(lead - 0x80) << 8 | trail] = pair.first << 8 | pair.second;
    }
  }
  return table;
}

constexpr PairTable pair_table = make_pair_table();

// Worst case: alternating kanji and katakana turn 3 bytes into 11, plus the closing sequence.
std::size_t converted_capacity(std::size_t length) {
  return 4 * length + 8;
}

std::size_t convert_to_jis(const unsigned char* in, std::size_t length, unsigned char* output) {
  JisWriter writer{output};
  std::size_t at = 0;
  while (at < length) {
    unsigned char byte = in[at];
    switch (byte_class_table[byte]) {
      case ByteClass::other:
        writer.leave();
        writer.put(byte);
        ++at;
        break;
      case ByteClass::katakana:
        writer.enter(ShiftState::kana);
        writer.put(byte - 0x80);
        ++at;
        break;
      case ByteClass::lead:
        if (at + 1 == length) {
          writer.leave();
          writer.put(byte);
          return static_cast<std::size_t>(writer.out - output);
        }
        writer.enter(ShiftState::kanji);
        if (std::uint16_t code = pair_table.codes[(byte - 0x80) << 8 | in[at + 1]]; code != 0) {
          writer.put(code >> 8);
          writer.put(code & 0xFF);
        } else {
          writer.put(byte);
          writer.put(in[at + 1]);
        }
        at += 2;
        break;
    }
  }
  writer.leave();
  return static_cast<std::size_t>(writer.out - output);
}

int convert_cp932_text(std::string& text, KanjiCode target_code) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  if (looks_binary(bytes, text.size())) return -1;
  KanjiCode code = detect_kanji_code(bytes, text.size());
  if (code == target_code || code == KanjiCode::ascii) return 0;
  // Room for the worst case, of which only the pages written are ever touched.
  auto converted = std::make_unique_for_overwrite<unsigned char[]>(converted_capacity(text.size()));
  std::size_t length = convert_to_jis(bytes, text.size(), converted.get());
  text.assign(reinterpret_cast<const char*>(converted.get()), length);
  return 1;
}

}  // namespace

bool looks_binary(const unsigned char* text, std::size_t length) {
  std::size_t window = std::min(length, detection_window);
  std::size_t count = std::count_if(text, text + window,
                                    [](unsigned char byte) { return binary_code_table[byte]; });
  return count * 32 > window;
}

KanjiCode detect_kanji_code(const unsigned char* text, std::size_t length) {
  if (length == 0) return KanjiCode::ascii;
  bool kana_pair = false;
  bool ambiguous_pair = false;
  std::size_t at = 0;
  while (at < length) {
    unsigned char byte = text[at];
    if (byte == escape) {
      EscapeScan scan = scan_escape(text, length, at);
      if (scan.is_jis) return KanjiCode::jis;
      at = scan.next;
      continue;
    }
    if (byte < 0x81 || byte == 0xA0 || byte == 0xFF) {
      ++at;
      continue;
    }
    if (at + 1 >= length) break;
    unsigned char next = text[at + 1];
    if (byte == 0x8E) {
      if (is_katakana_byte(next)) {
        kana_pair = true;
        at += 2;
        continue;
      }
      if (is_cp932_trail_byte(next)) return KanjiCode::sjis;
    } else if (byte <= 0x9F) {
      if (is_cp932_trail_byte(next)) return KanjiCode::sjis;
    } else if (byte <= 0xDF || byte >= 0xFD) {
      if (in_range(next, 0xA1, 0xDF)) return detect_kanji_code_tail(text + at + 2, length - at - 2);
      if (in_range(next, 0xE0, 0xFE)) return KanjiCode::euc;
    } else {
      if (in_range(next, 0xA1, 0xFC)) {
        ambiguous_pair = true;
        at += 2;
        continue;
      }
      if (is_cp932_trail_byte(next)) return KanjiCode::sjis;
      if (next == 0xFD || next == 0xFE) return KanjiCode::euc;
    }
    ++at;  // the next byte is classified afresh
  }
  if (ambiguous_pair) return KanjiCode::sjis_or_euc;
  return kana_pair ? KanjiCode::sjis : KanjiCode::ascii;
}

KanjiCode detect_kanji_code_tail(const unsigned char* text, std::size_t length) {
  length = std::min(length, detection_window);
  std::size_t at = 0;
  while (at < length) {
    unsigned char byte = text[at];
    if (byte == escape) {
      EscapeScan scan = scan_escape(text, length, at);
      if (scan.is_jis) return KanjiCode::jis;
      at = scan.next;
      continue;
    }
    if (byte < 0x81 || byte == 0xA0) {
      ++at;
      continue;
    }
    if (byte >= 0xE0) return KanjiCode::euc;
    if (byte == 0x8E) {
      at += 2;
      continue;
    }
    if (at + 1 >= length) break;
    unsigned char next = text[at + 1];
    if (byte <= 0x9F && is_cp932_trail_byte(next)) return KanjiCode::sjis;
    if (byte >= 0xA1 && in_range(next, 0xE0, 0xFE)) return KanjiCode::euc;
    ++at;
  }
  return KanjiCode::euc;
}

JisPair sjis_pair_to_jis(unsigned char lead, unsigned char trail) {
  return pair_to_jis(lead, trail);
}

int sjis_to_jis(std::string& text, KanjiCode target_code) {
  return sjis_to_jis_counted(text, target_code).outcome;
}

JisConversion sjis_to_jis_counted(std::string& text, KanjiCode target_code) {
  if (current_code_page() != CodePage::utf8) return {convert_cp932_text(text, target_code), 0};
  CountedText cp932 = utf8_to_cp932_counted(text);
  int outcome = convert_cp932_text(cp932.text, target_code);
  if (outcome != 1) return {outcome, 0};
  text = std::move(cp932.text);
  return {outcome, cp932.replaced};
}
