// What the command line asks of this run.
#pragma once

#include <optional>
#include <string>

#include "core/charset.h"

struct Options {
  std::string program_name;
  std::string recipients;  // empty until the first plain argument
  std::string mail_server;
  // The port that -h gave after the host; it replaces both SMTP ports of the settings file.
  std::optional<int> smtp_port;
  std::string mail_from;
  std::string subject;
  std::string body_text;
  bool body_text_given = false;
  std::string body_file;  // "-": standard input
  int priority = 0;
  int reply_to_mode = 0;  // 0 none, 1 the sender's address, 2 reply_to_text
  std::string reply_to_text;
  bool notify_given = false;
  std::string notify_to;
  bool message_id_given = false;
  std::string message_id_text;
  bool html_attach = false;
  bool tz_adjust = false;
  std::string tz_value;
  Charset charset = Charset::iso2022jp;
  BodyEncoding body_encoding = BodyEncoding::bit7;
  bool info_mode = false;
  bool debug_mode = false;
  bool silent = false;
  // -L and -l: they switch on what the settings file may have left off.
  bool tls12_only = false;
  bool starttls = false;
};
