#include "message/body.h"

#include <optional>

#include "core/failure.h"
#include "encoding/base64.h"
#include "encoding/body_lines.h"
#include "encoding/jis.h"
#include "encoding/quoted_printable.h"
#include "encoding/utf8.h"
#include "message/progress.h"
#include "message/wire_text.h"
#include "net/line_io.h"
#include "platform/block_io.h"
#include "platform/codepage.h"
#include "platform/console.h"

namespace {

// A body-file line longer than this is read in pieces, each sent as lines of its own. Well above
// the line limit of the wire, so that the cuts that keep lines within it fall at characters.
constexpr std::size_t line_piece_limit = 1 << 20;

bool collects_body(const Options& options) {
  BodyEncoding encoding = options.body_encoding;
  return encoding == BodyEncoding::base64 || encoding == BodyEncoding::quoted_printable;
}

std::string_view transfer_encoding_line(BodyEncoding encoding) {
  switch (encoding) {
    case BodyEncoding::base64:
      return "Content-Transfer-Encoding: base64\r\n";
    case BodyEncoding::quoted_printable:
      return "Content-Transfer-Encoding: quoted-printable\r\n";
    default:
      return "Content-Transfer-Encoding: 8bit\r\n";
  }
}

void send_first_part_header(Connection& connection, const BodyInputs& in) {
  send_pieces(connection, {"--", in.staging.boundary, "\r\n"});
  if (in.options.charset == Charset::iso2022jp) {
    send_pieces(connection, {"Content-Type: text/plain; charset=ISO-2022-JP\r\n"});
  } else {
    send_pieces(connection, {"Content-Type: text/plain; charset=utf-8\r\n",
                             transfer_encoding_line(in.options.body_encoding)});
  }
  send_pieces(connection, {"\r\n"});
}

// The two characters backslash and "n" stand for a line break; a backslash inside a multi-byte
// character does not count.
std::string expand_line_breaks(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
      out += "\r\n";
      at += 2;
      continue;
    }
    std::size_t length = character_length(text.data() + at, text.size() - at);
    out.append(text.substr(at, length));
    at += length;
  }
  return out;
}

// 7bit and 8bit text goes out as it is, so its lines are cut to what the wire allows; base64 and
// quoted-printable make short lines themselves.
void send_line_text(Connection& connection, std::string_view text, Charset charset) {
  // Shorter than the limit even with a "." doubled: nothing to cut, and nothing to copy.
  if (text.size() < longest_wire_line) {
    send_body_text(connection, text);
  } else {
    send_body_text(connection, break_long_lines(text, charset));
  }
}

// UTF-8 body text in the run's encoding: 8bit and quoted-printable are stuffed, base64 has no line
// that could begin with ".".
void send_utf8_body(Connection& connection, BodyEncoding encoding, std::string_view utf8_text) {
  switch (encoding) {
    case BodyEncoding::base64:
      send_text(connection, base64_encode_lines(utf8_text));
      break;
    case BodyEncoding::quoted_printable:
      send_body_text(connection, qp_encode(utf8_text));
      break;
    default:
      send_line_text(connection, utf8_text, Charset::utf8);
  }
}

std::size_t send_body_from_text(Connection& connection, const Options& options) {
  std::string text = expand_line_breaks(options.body_text);
  if (options.charset == Charset::iso2022jp) {
    JisConversion conversion = sjis_to_jis_counted(text, KanjiCode::none);
    send_line_text(connection, text, Charset::iso2022jp);
    return conversion.replaced;
  }
  std::optional<std::string> utf8 = sjis_to_utf8(text);
  if (utf8) send_utf8_body(connection, options.body_encoding, *utf8);
  return 0;
}

// Up to two trailing bytes that are CR or LF.
void remove_line_end(std::string& line) {
  for (int i = 0; i < 2 && !line.empty() && (line.back() == '\n' || line.back() == '\r'); ++i) {
    line.pop_back();
  }
}

// Sends one body-file line in the run's mode, or adds it to the collection that base64 and
// quoted-printable encode as a whole.
// Returns the characters ISO-2022-JP could not carry.
std::size_t handle_body_line(Connection& connection, const Options& options, std::string& line,
                             std::string& collection) {
  bool jis = options.charset == Charset::iso2022jp;
  std::size_t replaced = jis ? sjis_to_jis_counted(line, KanjiCode::none).replaced : 0;
  remove_line_end(line);
  line += "\r\n";
  if (jis) {
    send_line_text(connection, line, Charset::iso2022jp);
    return replaced;
  }
  std::optional<std::string> utf8 = sjis_to_utf8(line);
  if (!utf8) return 0;
  if (collects_body(options)) {
    collection.append(*utf8);
  } else {
    send_line_text(connection, *utf8, Charset::utf8);
  }
  return 0;
}

std::size_t send_body_from_file(Connection& connection, const BodyInputs& in) {
  const Options& options = in.options;
  if (options.info_mode) {
    console_printf("#//メール本文送信中　　　　　....\n");
    console_flush();
  }
  TextFile file;
  if (!open_text_file(file, options.body_file)) fail(ResultCode::body_file_missing);
  std::string collection;
  std::string line;
  std::size_t replaced = 0;
  while (read_text_line(file, line, line_piece_limit)) {
    replaced += handle_body_line(connection, options, line, collection);
  }
  // A read error part-way would otherwise send a shortened body as if it were whole.
  bool failed = file.failed;
  close_text_file(file);
  if (failed) fail(ResultCode::body_file_missing);
  if (collects_body(options) && !collection.empty()) {
    send_utf8_body(connection, options.body_encoding, collection);
  }
  if (options.info_mode) {
    ElapsedTime elapsed = elapsed_since(in.start_tick);
    console_printf("#//メール本文送信完了　　　　(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
  return replaced;
}

}  // namespace

std::size_t send_message_body(Connection& connection, const BodyInputs& inputs) {
  const Options& options = inputs.options;
  if (inputs.staging.complete) send_first_part_header(connection, inputs);
  if (options.info_mode) {
    ElapsedTime elapsed = elapsed_since(inputs.start_tick);
    console_printf("#//メールヘッダー送信完了　　(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
  if (options.body_text_given) return send_body_from_text(connection, options);
  if (!options.body_file.empty()) return send_body_from_file(connection, inputs);
  return 0;
}
