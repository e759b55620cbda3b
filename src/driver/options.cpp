/*
 * Turns the command line into Options. parse_charset_options runs first so the charset is known
 * before -a names are staged. parse_options then walks the arguments in order, handing each option
 * letter and its attached value to apply_option. Values are checked against per-option length
 * limits (18), and text bound for a header or command is refused when it holds a line break (help,
 * then 17). A repeated letter overwrites the earlier value.
 */
#include "driver/options.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "driver/information.h"
#include "platform/block_io.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "settings/password.h"

namespace {

// Longest value each option takes, in bytes; a longer one ends the run with 18. The stored form
// of a -B text longer than 248 bytes no longer fits the settings file, so it is refused as well.
constexpr std::size_t limit_subject = 256;
constexpr std::size_t limit_body_text = 1024;
constexpr std::size_t limit_priority = 2;
constexpr std::size_t limit_password = 248;
constexpr std::size_t limit_address = 511;
constexpr std::size_t limit_reply_to = 1023;
constexpr std::size_t limit_long_text = 2047;

// recipients_seen allows one plain argument; encrypt_only records that any -B was seen.
struct OptionState {
  bool recipients_seen = false;
  bool encrypt_only = false;
};

// A value that goes into an SMTP command or a header line must not start another one.
void refuse_line_breaks(std::string_view value, const Options& options) {
  if (value.find_first_of("\r\n") != std::string_view::npos) reject_options(options);
}

void check_length(std::string_view value, std::size_t limit) {
  if (value.size() > limit) fail(ResultCode::text_too_long);
}

// A header or command text: length first, then line breaks.
std::string checked_text(std::string_view value, std::size_t limit, const Options& options) {
  check_length(value, limit);
  refuse_line_breaks(value, options);
  return std::string(value);
}

// The decimal number at the start of the text, with an optional sign; 0 when there is none.
int leading_number(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // For example, "-5x" gives -5, "42" gives 42 and "x" gives 0; callers pass at most five digits
  // (port) or two bytes (priority).
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Takes the port off "host:port" (one colon only: a bare IPv6 literal has colons that are no port)
// and "[address]:port"; the host text stays as it was written otherwise.
std::optional<int> split_server_port(std::string& server, const Options& options) {
  std::size_t colon = std::string::npos;
  // For example, "smtp.host:587" gives 587 and leaves "smtp.host"; "[::1]:25" gives 25 and keeps
  // "[::1]"; "::1" has two colons, so it has no port and stays whole.
  if (server.starts_with('[')) {
    std::size_t close = server.find(']');
    if (close != std::string::npos && close + 1 < server.size() && server[close + 1] == ':') {
      colon = close + 1;
    }
  } else if (std::count(server.begin(), server.end(), ':') == 1) {
    colon = server.find(':');
  }
  if (colon == std::string::npos) return std::nullopt;
  std::string_view port_text = std::string_view(server).substr(colon + 1);
  bool digits =
      !port_text.empty() && port_text.size() <= 5 &&
      std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; });
  // Anything but one to five digits becomes 0. So "host:", "host:x1" and "host:123456" are
  // refused, as are a leading colon and ports above 65535.
  int port = digits ? leading_number(port_text) : 0;
  if (colon == 0 || port < 1 || port > 65535) reject_options(options);
  server.resize(colon);
  return port;
}

// Each -B prints its stored form followed by a space, so several -B values come out on one line.
void print_stored_form(std::string_view text) {
  check_length(text, limit_password);
  std::string stored = password_encrypt(text);
  console_printf("%s ", stored.c_str());
}

struct OptionTarget {
  Options& run;
  StagedAttachments& staged;
  OptionState& state;
};

// Returns false at -?, where reading the command line stops.
bool apply_option(char letter, std::string_view value, OptionTarget target) {
  Options& run = target.run;
  OptionState& state = target.state;
  switch (letter) {
    case '?':
      print_help(run);
      return false;
    case 'B':
      // Parsing goes on after -B, so later options are still applied and checked.
      print_stored_form(value), state.encrypt_only = true;
      break;
    case 'F':
      check_length(value, limit_address);
      run.body_file = std::string(value);
      // An empty name and standard input skip the check; any other file that cannot be read ends
      // the run with 2 at once.
      if (!run.body_file.empty() && run.body_file != standard_input_name &&
          !file_is_readable(run.body_file)) {
        fail(ResultCode::body_file_missing);
      }
      break;
    case 'L':
      run.tls12_only = true;
      break;
    case 'S':
      run.silent = true;
      break;
    case 'T':
      check_length(value, limit_body_text);
      run.body_text = std::string(value), run.body_text_given = true;
      break;
    case 'a':
      // Staging happens here, with the charset already set by parse_charset_options; a later -a
      // replaces these files.
      target.staged.stage(checked_text(value, limit_long_text, run), run.charset);
      break;
    case 'c':
      break;
    case 'd':
      run.debug_mode = true;
      break;
    case 'f':
      run.mail_from = checked_text(value, limit_address, run);
      break;
    case 'h':
      run.mail_server = checked_text(value, limit_address, run);
      // Without a port in the text this resets smtp_port to none, even when an earlier -h gave
      // one.
      run.smtp_port = split_server_port(run.mail_server, run);
      break;
    case 'i':
      run.info_mode = true;
      break;
    case 'l':
      run.starttls = true;
      break;
    case 'm':
      run.message_id_text = checked_text(value, limit_long_text, run);
      run.message_id_given = true;
      break;
    case 'n':
      run.notify_to = checked_text(value, limit_address, run), run.notify_given = true;
      break;
    case 'p':
      // At most two bytes; for example, "-p4" gives 4 and "-pz" gives 0.
      check_length(value, limit_priority), run.priority = leading_number(value);
      break;
    case 'r':
      run.reply_to_text = checked_text(value, limit_reply_to, run);
      run.reply_to_mode = value.empty() ? 1 : 2;
      break;
    case 's':
      run.subject = checked_text(value, limit_subject, run);
      break;
    case 't':
      // -t has an effect only when TZ is set.
      if (auto tz = environment_variable("TZ")) run.tz_adjust = true, run.tz_value = *tz;
      break;
    case 'u':
      break;
    case 'x':
      run.html_attach = true;
      break;
    default:
      reject_options(run);
  }
  return true;
}

}  // namespace

void parse_charset_options(int argc, char** argv, Options& run) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' || arg[1] != 'c') continue;
    // For example, "-cj" or a bare "-c" gives ISO-2022-JP with 7bit, and "-cu8" or "-cu" gives
    // UTF-8 with 8bit. "-cub" gives base64 and "-cuq" quoted printable. Each match overwrites both
    // fields, so the last -c wins.
    run.charset = arg[2] == 'u' ? Charset::utf8 : Charset::iso2022jp;
    run.body_encoding = BodyEncoding::bit7;
    if (run.charset == Charset::utf8) {
      run.body_encoding = arg[3] == 'b'   ? BodyEncoding::base64
                          : arg[3] == 'q' ? BodyEncoding::quoted_printable
                                          : BodyEncoding::bit8;
    }
  }
}

void copy_recipients(const char* text, Options& options) {
  if (text[0] == '\0') fail(ResultCode::no_recipients);
  refuse_line_breaks(text, options);
  options.recipients = text;
}

OptionOutcome parse_options(int argc, char** argv, Options& options, StagedAttachments& staged) {
  OptionState state;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A second plain argument is refused: only one recipient list is taken.
    if (arg[0] != '-') {
      if (state.recipients_seen) reject_options(options);
      copy_recipients(arg, options);
      state.recipients_seen = true;
      continue;
    }
    // A lone "-" is refused. "--help" and "--version" are matched whole, and any other "--" text
    // reaches apply_option as the letter '-' and is refused.
    if (arg[1] == '\0') reject_options(options);
    if (std::strcmp(arg, "--help") == 0) {
      print_help(options);
      return OptionOutcome::help_shown;
    }
    if (std::strcmp(arg, "--version") == 0) {
      print_version();
      return OptionOutcome::help_shown;
    }
    if (!apply_option(arg[1], std::string_view(arg + 2), {options, staged, state})) {
      return OptionOutcome::help_shown;
    }
  }
  return state.encrypt_only ? OptionOutcome::encrypt_only : OptionOutcome::send;
}
