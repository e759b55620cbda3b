#include "message/body.h"

#include <new>
#include <optional>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "encoding/base64.h"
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

// A body-file line longer than this is read, and sent, as several lines.
constexpr std::size_t line_piece_limit = 16380;

bool collects_body() {
  BodyEncoding encoding = run_settings.body_encoding;
  return encoding == BodyEncoding::base64 || encoding == BodyEncoding::quoted_printable;
}

std::string_view transfer_encoding_line() {
  switch (run_settings.body_encoding) {
    case BodyEncoding::base64:
      return "Content-Transfer-Encoding: base64\r\n";
    case BodyEncoding::quoted_printable:
      return "Content-Transfer-Encoding: quoted-printable\r\n";
    default:
      return "Content-Transfer-Encoding: 8bit\r\n";
  }
}

void send_first_part_header() {
  send_pieces({"--", run_settings.boundary, "\r\n"});
  if (run_settings.charset == Charset::iso2022jp) {
    send_pieces({"Content-Type: text/plain; charset=ISO-2022-JP\r\n"});
  } else {
    send_pieces({"Content-Type: text/plain; charset=utf-8\r\n", transfer_encoding_line()});
  }
  send_pieces({"\r\n"});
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

// UTF-8 body text in the run's encoding: 8bit and quoted-printable are stuffed, base64 has no line
// that could begin with ".".
void send_utf8_body(std::string_view utf8_text) {
  switch (run_settings.body_encoding) {
    case BodyEncoding::base64:
      send_text(run_settings.smtp_connection, base64_encode_lines(utf8_text));
      break;
    case BodyEncoding::quoted_printable:
      send_body_text(qp_encode(utf8_text));
      break;
    default:
      send_body_text(utf8_text);
  }
}

void send_body_from_text() {
  std::string text = expand_line_breaks(run_settings.body_text);
  if (run_settings.charset == Charset::iso2022jp) {
    sjis_to_jis(text, KanjiCode::none);
    send_body_text(text);
    return;
  }
  std::optional<std::string> utf8 = sjis_to_utf8(text);
  if (utf8) send_utf8_body(*utf8);
}

// Up to two trailing bytes that are CR or LF.
void remove_line_end(std::string& line) {
  for (int i = 0; i < 2 && !line.empty() && (line.back() == '\n' || line.back() == '\r'); ++i) {
    line.pop_back();
  }
}

void append_to_collection(std::string& collection, std::string_view line) {
  try {
    collection.append(line);
  } catch (const std::bad_alloc&) {
    terminate_run(result_out_of_memory);
  }
}

// Sends one body-file line in the run's mode, or adds it to the collection that base64 and
// quoted-printable encode as a whole.
void handle_body_line(std::string& line, std::string& collection) {
  bool jis = run_settings.charset == Charset::iso2022jp;
  if (jis) sjis_to_jis(line, KanjiCode::none);
  remove_line_end(line);
  line += "\r\n";
  if (jis) {
    send_body_text(line);
    return;
  }
  std::optional<std::string> utf8 = sjis_to_utf8(line);
  if (!utf8) return;
  if (collects_body()) {
    append_to_collection(collection, *utf8);
  } else {
    send_body_text(*utf8);
  }
}

void send_body_from_file() {
  RunSettings& run = run_settings;
  if (run.info_mode) {
    console_printf("#//メール本文送信中　　　　　....\n");
    console_flush();
  }
  TextFile file;
  if (!open_text_file(file, run.body_file)) terminate_run(result_body_file_missing);
  std::string collection;
  std::string line;
  while (read_text_line(file, line, line_piece_limit)) handle_body_line(line, collection);
  // A read error part-way would otherwise send a shortened body as if it were whole.
  bool failed = file.failed;
  close_text_file(file);
  if (failed) terminate_run(result_body_file_missing);
  if (collects_body() && !collection.empty()) send_utf8_body(collection);
  if (run.info_mode) {
    ElapsedTime elapsed = elapsed_since_session_start();
    console_printf("#//メール本文送信完了　　　　(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
}

}  // namespace

void send_message_body() {
  RunSettings& run = run_settings;
  if (run.attachments_staged) send_first_part_header();
  if (run.info_mode) {
    ElapsedTime elapsed = elapsed_since_session_start();
    console_printf("#//メールヘッダー送信完了　　(%ld.%ldsec)....\n", elapsed.seconds,
                   elapsed.milliseconds);
    console_flush();
  }
  if (run.body_text_given) {
    send_body_from_text();
  } else if (!run.body_file.empty()) {
    send_body_from_file();
  }
}
