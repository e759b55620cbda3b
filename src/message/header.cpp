/*
 * Builds the message header as one string: a table of line writers runs in fixed order, each
 * appending its field from the shared HeaderInputs, and many of them copy texts the envelope or
 * options already hold. The replacement counter is a reference, so the envelope's, the subject's
 * and a given Reply-To's counts reach the caller's total even though the inputs are const.
 * send_message_header follows the text with the empty line that ends the header.
 */
#include "message/header.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "encoding/address_header.h"
#include "encoding/header_fold.h"
#include "encoding/header_word.h"
#include "net/line_io.h"

namespace {

const char* const weekday_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list counting;
  va_copy(counting, args);
  // The first call only measures, and it works on a copy because a va_list cannot be read twice; a
  // negative result leaves the string empty.
  int length = std::vsnprintf(nullptr, 0, format, counting);
  va_end(counting);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  // The size plus one leaves room for the NUL that vsnprintf writes after the measured characters.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

void add_from(std::string& header, const HeaderInputs& in) {
  const SenderSplit& sender = in.envelope.sender;
  if (sender.display_name.empty()) {
    header += "From: " + sender.address + "\r\n";
  } else {
    // The address keeps its angle brackets, since split_sender takes it from the last '<' to the
    // end.
    header += "From: " + in.envelope.sender_header_name + " " + sender.address + "\r\n";
  }
}

void add_to(std::string& header, const HeaderInputs& in) {
  header += in.envelope.to_header;
}

void add_subject(std::string& header, const HeaderInputs& in) {
  HeaderText subject = encode_header_text_counted(in.options.subject, in.options.charset);
  in.replaced_characters += subject.replaced;
  constexpr std::string_view name = "Subject: ";
  header.append(name);
  header += fold_header_text(subject.text, name.size(), 0, in.options.charset);
  header += "\r\n";
}

void add_notification(std::string& header, const HeaderInputs& in) {
  if (in.options.notify_given) {
    header += "Disposition-Notification-To: " + in.options.notify_to + "\r\n";
  }
}

void add_reply_to(std::string& header, const HeaderInputs& in) {
  const Options& options = in.options;
  // Mode 1 repeats the sender's address; mode 2 writes the given text in its header form; any
  // other mode writes nothing.
  if (options.reply_to_mode == 1) header += "Reply-To: " + in.envelope.sender.address + "\r\n";
  if (options.reply_to_mode == 2) {
    HeaderText reply_to = address_header_form(options.reply_to_text, options.charset);
    in.replaced_characters += reply_to.replaced;
    header += "Reply-To: " + reply_to.text + "\r\n";
  }
}

void add_cc(std::string& header, const HeaderInputs& in) {
  header += in.envelope.cc_header;
}

// The sender's domain gives the id a globally unique right-hand side; without one the server
// name is the best stand-in.
std::string message_id_domain(const Options& options) {
  const std::string& from = options.mail_from;
  std::size_t at = from.find('@');
  if (at == std::string::npos) return options.mail_server;
  std::string domain = from.substr(at + 1);
  if (domain.ends_with('>')) domain.pop_back();
  return domain;
}

void add_message_id(std::string& header, const HeaderInputs& in) {
  const Options& options = in.options;
  if (!options.message_id_given) return;
  // A given id is wrapped in brackets as typed; only an empty one falls through to the generated
  // form.
  if (!options.message_id_text.empty()) {
    header += "Message-Id: <" + options.message_id_text + ">\r\n";
    return;
  }
  LocalTime now = local_time_now();
  // The generated form is the local time as a four-digit year and two-digit month, day, hour,
  // minute and second, then a dot, three-digit milliseconds, a dot, the computer's name, '@' and
  // the domain.
  header += format_text("Message-Id: <%4d%02d%02d%02d%02d%02d.%03d.%s@%s>\r\n", now.year, now.month,
                        now.day, now.hour, now.minute, now.second, now.millisecond,
                        in.session.local_host_name.c_str(), message_id_domain(options).c_str());
}

void add_mailer(std::string& header, const HeaderInputs&) {
  header += format_text("X-Mailer: %s %s\r\n", "ORVEL", ORVEL_VERSION_TEXT);
}

void add_importance(std::string& header, const HeaderInputs& in) {
  int priority = in.options.priority;
  // Priorities 1 to 4 give high, 5 and above give low; 0 or below adds no line.
  if (priority > 0) header += priority <= 4 ? "Importance: high\r\n" : "Importance: low\r\n";
}

void add_content_type(std::string& header, const HeaderInputs& in) {
  header += "Mime-Version: 1.0\r\n";
  // A complete staging makes the body multipart/mixed with the staging's boundary; otherwise it is
  // plain text, labelled utf-8 or, for any other charset, ISO-2022-JP.
  if (in.staging.complete) {
    header += "Content-Type: multipart/mixed; boundary=\"" + in.staging.boundary + "\"\r\n";
  } else if (in.options.charset == Charset::utf8) {
    header += "Content-Type: text/plain; charset=utf-8\r\n";
  } else {
    header += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
  }
}

void add_x_priority(std::string& header, const HeaderInputs& in) {
  if (in.options.priority > 0) header += format_text("X-Priority: %d\r\n", in.options.priority);
}

void add_transfer_encoding(std::string& header, const HeaderInputs& in) {
  static const char* const encoding_names[] = {"7bit", "8bit", "base64", "quoted-printable"};
  header += "Content-Transfer-Encoding: ";
  // The enum's value indexes the table, so both must keep the order 7bit, 8bit, base64,
  // quoted-printable.
  header += encoding_names[static_cast<int>(in.options.body_encoding)];
  header += "\r\n";
}

// -t turns the sign round and adds an hour. A zero offset is written "+0000" (or "+0100" with -t):
// a zone without its sign is not a valid date.
std::string zone_text(long offset_west, bool adjusted) {
  // A zone east of UTC has a negative offset west. +5:30 arrives as -19800, which gives seconds
  // 19800, hours 5, minutes 330 - 300 = 30 and a plus sign, so "+0530"; with -t the same offset
  // gives hours 6 and a minus sign, "-0630".
  long seconds = std::labs(offset_west);
  long hours = seconds / 3600 + (adjusted ? 1 : 0);
  long minutes = seconds / 60 - (seconds / 3600) * 60;
  bool plus = adjusted ? offset_west >= 0 : offset_west <= 0;
  return format_text("%s%02ld%02ld", plus ? "+" : "-", hours, minutes);
}

void add_date(std::string& header, const HeaderInputs& in) {
  const CalendarTime& session_time = in.session.session_time;
  const std::tm& at = session_time.local;
  header += format_text("Date: %s, %02d %s %04d %02d:%02d:%02d %s\r\n", weekday_names[at.tm_wday],
                        at.tm_mday, month_names[at.tm_mon], at.tm_year + 1900, at.tm_hour,
                        at.tm_min, at.tm_sec,
                        zone_text(session_time.standard_offset_west, in.options.tz_adjust).c_str());
}

using HeaderLine = void (*)(std::string&, const HeaderInputs&);

const HeaderLine header_lines[] = {
    add_from,       add_to,           add_subject,    add_notification,
    add_reply_to,   add_cc,           add_message_id, add_mailer,
    add_importance, add_content_type, add_x_priority, add_transfer_encoding,
    add_date,
};

}  // namespace

std::string message_header_text(const HeaderInputs& inputs) {
  // The envelope's count goes in first; the subject and Reply-To writers add theirs during the
  // loop.
  inputs.replaced_characters += inputs.envelope.replaced_characters;
  std::string header_text;
  for (HeaderLine add_line : header_lines) add_line(header_text, inputs);
  return header_text;
}

void send_message_header(Connection& connection, const HeaderInputs& inputs) {
  send_text(connection, message_header_text(inputs));
  send_text(connection, "\r\n");
}
