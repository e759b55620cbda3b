/*
 * Drives orvel against a FakeServer and gives tests helpers for comparing transcripts with fixed
 * text. run_orvel_against starts the server first so that its port can go into orvel.ini, runs
 * orvel in a fresh directory, and then collects the server's record after orvel has ended. The
 * other helpers mask time-dependent header values, cut fields and the header out of a transcript,
 * and build expected error output and server scripts.
 */
#include "support/orvel_smtp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "platform/sockets.h"
#include "support/temp_dir.h"
#include "support/text.h"

SmtpExchange run_orvel_against(Script script, std::vector<std::string> args,
                               const SmtpRunOptions& options) {
  FakeServer server(std::move(script));
  TempDir directory;
  directory.write_file("orvel.ini", "[SMTP]\r\nSMTP_PORT=" + std::to_string(server.port()) +
                                        "\r\n" + options.extra_settings);
  bool has_server = false;
  // Any argument beginning with "-h" counts as a server choice.
  for (const std::string& arg : args) has_server = has_server || arg.starts_with("-h");
  if (!has_server) args.push_back("-h127.0.0.1");
  SmtpExchange exchange;
  exchange.orvel = run_orvel({.args = args,
                              .env = options.env,
                              .cwd = directory.path(),
                              .address_space_limit_mb = options.address_space_limit_mb});
  exchange.server = server.finish();
  return exchange;
}

std::string mask_times(const std::string& transcript) {
  static const std::regex date(
      "\r\nDate: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), [0-3][0-9] "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] "
      "[-+][0-9]{4}\r\n");
  static const std::regex generated_id("\r\nMessage-Id: <[0-9]{14}\\.[0-9]{3}\\.");
  std::string masked = transcript;
  // The Date form is checked only when a Date line is present; a transcript without one is left as
  // it is.
  if (transcript.find("\r\nDate: ") != std::string::npos) {
    EXPECT_TRUE(std::regex_search(transcript, date)) << "malformed Date line";
    masked = std::regex_replace(masked, date, "\r\nDate: *\r\n");
  }
  // Only the 14-digit and 3-digit parts of a generated id are masked: "<12345678901234.567.rest"
  // becomes "<*.rest".
  return std::regex_replace(masked, generated_id, "\r\nMessage-Id: <*.");
}

std::string ehlo_line() {
  return "EHLO " + local_computer_name().name + "\r\n";
}

std::string failure_lines(int code, const std::string& utf8_message, int server_code) {
  char prefix[32];
  // failure_lines(12, m, 550) gives "ERR-0012:", then m in code page 932, then " \n", then
  // "[server->550] \n".
  std::snprintf(prefix, sizeof prefix, "ERR-%04d:", code);
  char server_line[32] = "\n";
  if (server_code != 0)
    std::snprintf(server_line, sizeof server_line, "[server->%03d] \n", server_code);
  return prefix + cp932(utf8_message) + " \n" + server_line;
}

std::string plain_header() {
  return "From: taro@example.com\r\n"
         "To: hanako@example.com\r\n"
         "Subject: Hello\r\n"
         "X-Mailer: ORVEL 4.191\r\n"
         "Mime-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=ISO-2022-JP\r\n"
         "Content-Transfer-Encoding: 7bit\r\n"
         "Date: *\r\n";
}

std::string header_field(const std::string& transcript, const std::string& name) {
  // The first match anywhere in the transcript is taken, with the name compared case-sensitively,
  // and the text returned ends with its CR LF.
  std::size_t start = transcript.find("\r\n" + name + ":");
  if (start == std::string::npos) return "(none)";
  std::size_t end = start + 2;
  // A folded field goes on while the next line begins with a blank.
  do {
    end = transcript.find("\r\n", end);
    if (end == std::string::npos) return "(unended)";
    end += 2;
  } while (end < transcript.size() && transcript[end] == ' ');
  return transcript.substr(start + 2, end - start - 2);
}

std::string message_header(const std::string& transcript) {
  std::size_t start = transcript.find("\r\nDATA\r\n");
  if (start == std::string::npos) return "(no DATA)";
  start += 8;
  std::size_t end = transcript.find("\r\n\r\n", start);
  if (end == std::string::npos) return "(no end)";
  // end + 2 keeps the CR LF of the last header line.
  return transcript.substr(start, end + 2 - start);
}

Script smtp_script_with_auth(const std::vector<std::string>& auth_replies,
                             const std::string& capabilities) {
  Script script;
  script.send("220 fake.example ESMTP ready\r\n")
      .answer("250-fake.example\r\n250 " + capabilities + "\r\n");
  for (const std::string& reply : auth_replies) script.answer(reply);
  return script.answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("354 go ahead\r\n")
      .answer_data("250 queued\r\n")
      .answer("221 bye\r\n");
}
