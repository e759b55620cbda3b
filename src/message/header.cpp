#include "message/header.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "driver/run_settings.h"
#include "encoding/header_word.h"
#include "net/identify.h"
#include "net/line_io.h"
#include "platform/clock.h"
#include "protocol/smtp_session.h"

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
  int length = std::vsnprintf(nullptr, 0, format, counting);
  va_end(counting);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

void add_from(std::string& header) {
  if (sender_display_name.empty()) {
    header += "From: " + sender_address + "\r\n";
  } else {
    header += "From: " + sender_display_name + " " + sender_address + "\r\n";
  }
}

void add_to(std::string& header) {
  header += to_header;
}

void add_subject(std::string& header) {
  std::string& subject = run_settings.subject;
  encode_header_text(subject, run_settings.charset);
  header += "Subject: " + subject + "\r\n";
}

void add_notification(std::string& header) {
  if (run_settings.notify_given) {
    header += "Disposition-Notification-To: " + run_settings.notify_to + "\r\n";
  }
}

void add_reply_to(std::string& header) {
  if (run_settings.reply_to_mode == 1) header += "Reply-To: " + sender_address + "\r\n";
  if (run_settings.reply_to_mode == 2) header += "Reply-To: " + run_settings.reply_to_text + "\r\n";
}

void add_cc(std::string& header) {
  header += cc_header;
}

// The sender's domain gives the id a globally unique right-hand side; without one the server
// name is the best stand-in.
std::string message_id_domain() {
  const std::string& from = run_settings.mail_from;
  std::size_t at = from.find('@');
  if (at == std::string::npos) return run_settings.mail_server;
  std::string domain = from.substr(at + 1);
  if (domain.ends_with('>')) domain.pop_back();
  return domain;
}

void add_message_id(std::string& header) {
  if (!run_settings.message_id_given) return;
  if (!run_settings.message_id_text.empty()) {
    header += "Message-Id: <" + run_settings.message_id_text + ">\r\n";
    return;
  }
  LocalTime now = local_time_now();
  header += format_text("Message-Id: <%4d%02d%02d%02d%02d%02d.%03d.%s@%s>\r\n", now.year, now.month,
                        now.day, now.hour, now.minute, now.second, now.millisecond,
                        local_host_name.c_str(), message_id_domain().c_str());
}

void add_mailer(std::string& header) {
  header += format_text("X-Mailer: %s %s\r\n", "ORVEL", ORVEL_VERSION_TEXT);
}

void add_importance(std::string& header) {
  int priority = run_settings.priority;
  if (priority > 0) header += priority <= 4 ? "Importance: high\r\n" : "Importance: low\r\n";
}

void add_content_type(std::string& header) {
  header += "Mime-Version: 1.0\r\n";
  if (run_settings.attachments_staged) {
    header += "Content-Type: multipart/mixed; boundary=\"" + run_settings.boundary + "\"\r\n";
  } else if (run_settings.charset == Charset::utf8) {
    header += "Content-Type: text/plain; charset=utf-8\r\n";
  } else {
    header += "Content-Type: text/plain; charset=ISO-2022-JP\r\n";
  }
}

void add_x_priority(std::string& header) {
  if (run_settings.priority > 0) header += format_text("X-Priority: %d\r\n", run_settings.priority);
}

void add_transfer_encoding(std::string& header) {
  static const char* const encoding_names[] = {"7bit", "8bit", "base64", "quoted-printable"};
  header += "Content-Transfer-Encoding: ";
  header += encoding_names[static_cast<int>(run_settings.body_encoding)];
  header += "\r\n";
}

// -t turns the sign round and adds an hour. A zero offset is written "+0000" (or "+0100" with -t):
// a zone without its sign is not a valid date.
std::string zone_text(long offset_west, bool adjusted) {
  long seconds = std::labs(offset_west);
  long hours = seconds / 3600 + (adjusted ? 1 : 0);
  long minutes = seconds / 60 - (seconds / 3600) * 60;
  bool plus = adjusted ? offset_west >= 0 : offset_west <= 0;
  return format_text("%s%02ld%02ld", plus ? "+" : "-", hours, minutes);
}

void add_date(std::string& header) {
  const std::tm& at = session_time.local;
  header += format_text(
      "Date: %s, %02d %s %04d %02d:%02d:%02d %s\r\n", weekday_names[at.tm_wday], at.tm_mday,
      month_names[at.tm_mon], at.tm_year + 1900, at.tm_hour, at.tm_min, at.tm_sec,
      zone_text(session_time.standard_offset_west, run_settings.tz_adjust != 0).c_str());
}

using HeaderLine = void (*)(std::string&);

const HeaderLine header_lines[] = {
    add_from,       add_to,           add_subject,    add_notification,
    add_reply_to,   add_cc,           add_message_id, add_mailer,
    add_importance, add_content_type, add_x_priority, add_transfer_encoding,
    add_date,
};

}  // namespace

void send_message_header() {
  std::string header_text;
  for (HeaderLine add_line : header_lines) add_line(header_text);
  send_text(run_settings.smtp_connection, header_text);
  send_text(run_settings.smtp_connection, "\r\n");
}
