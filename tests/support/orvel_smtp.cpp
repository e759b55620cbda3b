#include "support/orvel_smtp.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/sockets.h"
#include "support/temp_dir.h"

SmtpExchange run_orvel_against(Script script, std::vector<std::string> args,
                               const SmtpRunOptions& options) {
  FakeServer server(std::move(script));
  TempDir directory;
  directory.write_file("orvel.ini", "[SMTP]\r\nSMTP_PORT=" + std::to_string(server.port()) +
                                        "\r\n" + options.extra_settings);
  bool has_server = false;
  for (const std::string& arg : args) has_server = has_server || arg.starts_with("-h");
  if (!has_server) args.push_back("-h127.0.0.1");
  SmtpExchange exchange;
  exchange.orvel = run_orvel({.args = args, .env = options.env, .cwd = directory.path()});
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
  if (transcript.find("\r\nDate: ") != std::string::npos) {
    EXPECT_TRUE(std::regex_search(transcript, date)) << "malformed Date line";
    masked = std::regex_replace(masked, date, "\r\nDate: *\r\n");
  }
  return std::regex_replace(masked, generated_id, "\r\nMessage-Id: <*.");
}

std::string ehlo_line() {
  return "EHLO " + local_computer_name().name + "\r\n";
}
