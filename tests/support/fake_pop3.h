// POP3 on the scriptable fake server, and runs of the built orvel with POP before SMTP.
//
// A POP3 script is an ordinary Script: send() for a greeting or a reply in one piece,
// send_pieces() for one split over several reads, answer() for "reply X to the next command",
// close() to hang up. A server that stalls is a script that simply ends before the reply the
// client waits for: the server then only records until the client closes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.h"
#include "support/orvel_process.h"

// A greeting, then +OK to USER, PASS and QUIT.
Script pop3_user_pass_script(std::string greeting = "+OK POP3 ready\r\n");

// A greeting, then +OK to APOP and QUIT.
Script pop3_apop_script(std::string greeting);

// The [POP3] section orvel reads; the port is the fake server's.
struct PopAccount {
  std::string server = "127.0.0.1";
  std::string user = "taro";
  std::string password = "secret";
  int use_apop = 0;
  int timeout_s = 10;
  int after_wait_ms = 0;
};

struct PopExchange {
  OrvelResult orvel;
  FakeServerRecord pop3;
  FakeServerRecord smtp;  // untouched when no SMTP script was given
};

// Serves `pop3` (and `smtp`, when given; otherwise the SMTP port is one nobody listens on), runs
// orvel with `args` and "-h127.0.0.1" in a directory whose orvel.ini turns POP before SMTP on for
// the account, and returns what every side saw.
PopExchange run_orvel_with_pop(Script pop3, std::optional<Script> smtp, const PopAccount& account,
                               std::vector<std::string> args,
                               const FakeServerOptions& pop3_options = {});

// The stored form of a password as the orvel child will decrypt it (same machine, same key
// prefix setting).
std::string stored_password(const std::string& password);

// The environment that gives the child the key prefix of this process, if any.
std::vector<std::pair<std::string, std::string>> key_prefix_environment();
