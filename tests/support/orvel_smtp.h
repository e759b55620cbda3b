// Runs the built orvel against a fake SMTP server: the settings file in a fresh working directory
// points it at the server's port.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.h"
#include "support/orvel_process.h"

struct SmtpExchange {
  OrvelResult orvel;
  FakeServerRecord server;
};

struct SmtpRunOptions {
  std::vector<std::pair<std::string, std::string>> env;
  std::string extra_settings;      // more lines for orvel.ini, after "[SMTP]" and its port
  int address_space_limit_mb = 0;  // see OrvelInvocation
};

// Serves `script`, runs orvel with `args` (and "-h127.0.0.1" unless an -h is among them) in a
// directory whose orvel.ini holds SMTP_PORT, and returns what both sides saw.
SmtpExchange run_orvel_against(Script script, std::vector<std::string> args,
                               const SmtpRunOptions& options = {});

// The transcript with the Date and a generated Message-Id value replaced by "*", after checking
// that each has its fixed form; other text is untouched.
std::string mask_times(const std::string& transcript);

// "EHLO <name>\r\n" with the computer name orvel will use.
std::string ehlo_line();

// The two lines that end a failed run, in code page 932 as orvel prints them under LC_ALL=C:
// "ERR-%04d:<message> \n", then "[server->%03d] \n" or an empty line when server_code is 0.
std::string failure_lines(int code, const std::string& utf8_message, int server_code = 0);

// The header that a plain run writes for sender taro@example.com, recipient hanako@example.com and
// subject Hello, with the Date masked (see mask_times).
std::string plain_header();

// The header field `name` in a transcript with its folded continuation lines and line ends, or
// "(none)" when the transcript has no such field.
std::string header_field(const std::string& transcript, const std::string& name);

// The message header in a transcript: from the line after "DATA" to the empty line, exclusive.
std::string message_header(const std::string& transcript);

// An accepting server that offers `capabilities` in its EHLO reply and answers the authentication
// lines with `auth_replies` in turn.
Script smtp_script_with_auth(const std::vector<std::string>& auth_replies,
                             const std::string& capabilities = "AUTH CRAM-MD5 PLAIN LOGIN");
