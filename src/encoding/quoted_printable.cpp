#include "encoding/quoted_printable.h"

#include <array>
#include <memory>

namespace {

enum class QpClass : unsigned char { plain, blank, equals, high, line_end, dropped };

constexpr std::array<QpClass, 256> make_class_table() {
  std::array<QpClass, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = byte >= 0x7F ? QpClass::high : byte >= 0x21 ? QpClass::plain : QpClass::dropped;
  }
  table['='] = QpClass::equals;
  table[' '] = QpClass::blank;
  table['\t'] = QpClass::blank;
  table['\r'] = QpClass::line_end;
  table['\n'] = QpClass::line_end;
  return table;
}

constexpr std::array<QpClass, 256> class_table = make_class_table();
constexpr char hex_digits[] = "0123456789ABCDEF";

// The last columns at which a character may start on the current line. Column 76 is kept for the
// "=" of a soft break, so a plain character goes up to 75 (76 when the line ends right after it),
// an escape needs three columns, and a blank one more so that a line never ends in a bare blank.
constexpr int last_plain_column = 75;
constexpr int last_blank_column = 74;
constexpr int last_escape_column = 73;

struct QpOutput {
  char* out;
  int column = 1;  // where the next written character lands

  void put(unsigned char byte) {
    *out++ = static_cast<char>(byte);
    ++column;
  }
  void put_escape(unsigned char byte) {
    out[0] = '=';
    out[1] = hex_digits[byte >> 4];
    out[2] = hex_digits[byte & 15];
    out += 3;
    column += 3;
  }
  void put_line_end() {
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
    column = 1;
  }
  void put_soft_break() {
    *out++ = '=';
    put_line_end();
  }
};

// Whether the next byte that will be written, dropped control bytes skipped, starts a line end:
// a blank before it must be escaped, or transports that strip trailing blanks would eat it.
bool line_end_follows(const unsigned char* data, std::size_t at, std::size_t n) {
  while (at < n && class_table[data[at]] == QpClass::dropped) ++at;
  return at < n && class_table[data[at]] == QpClass::line_end;
}

// A line end in the input is CR LF, a lone CR or a lone LF; each becomes one CR LF. Returns where
// the input goes on after the line end that starts at `at`.
std::size_t after_line_end(const unsigned char* data, std::size_t at, std::size_t n) {
  return data[at] == '\r' && at + 1 < n && data[at + 1] == '\n' ? at + 2 : at + 1;
}

}  // namespace

int qp_encode(const unsigned char* data, std::size_t n, char* output, std::size_t* length) {
  QpOutput out{output};
  std::size_t at = 0;
  while (at < n) {
    unsigned char byte = data[at];
    ++at;
    switch (class_table[byte]) {
      case QpClass::plain:
        if (out.column > last_plain_column) {
          if (line_end_follows(data, at, n)) {
            out.put(byte);
            out.column = 1;
            break;
          }
          out.put_soft_break();
        }
        out.put(byte);
        // The rest of a run of plain characters that fits on the line needs no further checks.
        while (at < n && out.column <= last_plain_column &&
               class_table[data[at]] == QpClass::plain) {
          out.put(data[at++]);
        }
        break;
      case QpClass::blank:
        if (line_end_follows(data, at, n)) {
          while (class_table[data[at]] == QpClass::dropped) ++at;
          if (out.column > last_plain_column) out.put_soft_break();
          out.put_escape(byte);
          out.put_line_end();
          at = after_line_end(data, at, n);
          break;
        }
        if (out.column > last_blank_column) out.put_soft_break();
        out.put(byte);
        break;
      case QpClass::equals:
      case QpClass::high:
        if (out.column > last_escape_column) out.put_soft_break();
        out.put_escape(byte);
        break;
      case QpClass::line_end:
        out.put_line_end();
        at = after_line_end(data, at - 1, n);
        break;
      case QpClass::dropped:
        break;
    }
  }
  *out.out = '\0';
  if (length != nullptr) *length = static_cast<std::size_t>(out.out - output);
  return 0;
}

std::string qp_encode(std::string_view data) {
  // Room for the worst case, left untouched until written so that a large body costs only the
  // pages the encoding fills.
  auto buffer = std::make_unique_for_overwrite<char[]>(4 * data.size() + 1);
  std::size_t length = 0;
  qp_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(), buffer.get(),
            &length);
  return std::string(buffer.get(), length);
}
