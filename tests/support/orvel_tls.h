// Runs the built orvel against fake servers that speak TLS: SMTP over SSL or STARTTLS, and
// optionally POP before SMTP over SSL, with the child trusting the test CA.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_server.h"
#include "support/fake_tls.h"
#include "support/orvel_process.h"

enum class SmtpSecurity { plain, smtps, starttls };

struct SecuredRunOptions {
  // How orvel is told to reach the SMTP server. With smtps and starttls the plain SMTP_PORT is a
  // port nobody listens on, so a run that picks the wrong port fails.
  SmtpSecurity smtp = SmtpSecurity::smtps;
  FakeServerOptions smtp_server;  // set initial_upgrade for a server that speaks TLS at once
  // A POP3 server for POP before SMTP over SSL (POP3_USE=1, SSL_USE_POP=1, POPS_PORT).
  std::optional<Script> pop;
  FakeServerOptions pop_server;
  std::string pop3_settings;  // more lines for the [POP3] section
  std::string ssl_settings;   // more lines for the [SSL] section
  // The child's environment; trusts the test CA only.
  std::vector<std::pair<std::string, std::string>> env = trust_test_ca_env();
};

struct SecuredExchange {
  OrvelResult orvel;
  FakeServerRecord smtp;
  FakeServerRecord pop;  // empty without a POP3 server
};

// Serves the scripts, runs orvel with `args` (and "-h127.0.0.1" unless an -h is among them) in a
// directory whose orvel.ini points at the servers, and returns what every side saw.
SecuredExchange run_orvel_secured(Script smtp, std::vector<std::string> args,
                                  SecuredRunOptions options = {});

// The delivery a server accepts after the greeting and one EHLO: MAIL FROM, one RCPT TO, DATA,
// the message, QUIT.
Script& accept_one_message(Script& script);
