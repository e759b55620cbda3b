/*
 * Writes an orvel.ini that sends orvel to TLS fake servers, then runs orvel against them.
 * settings_text points each port orvel must not use at a loopback port nobody listens on, so
 * choosing the wrong setting fails the run. run_orvel_secured starts the servers first to learn
 * their ports and collects their records after orvel ends.
 */
#include "support/orvel_tls.h"

#include <memory>

#include "support/temp_dir.h"

namespace {

std::string settings_text(const SecuredRunOptions& options, int smtp_port, int pop_port) {
  int unused = unused_loopback_port();
  bool secured = options.smtp != SmtpSecurity::plain;
  // Secured runs put the server on SMTPS_PORT and the unused port on SMTP_PORT; plain runs swap
  // them.
  std::string text = "[SMTP]\r\nSMTP_PORT=" + std::to_string(secured ? unused : smtp_port) +
                     "\r\n[SSL]\r\nSMTPS_PORT=" + std::to_string(secured ? smtp_port : unused) +
                     "\r\nSSL_USE=" + (secured ? "1" : "0") +
                     "\r\nSSL_STARTTLS=" + (options.smtp == SmtpSecurity::starttls ? "1" : "0") +
                     "\r\n";
  if (options.pop) text += "SSL_USE_POP=1\r\nPOPS_PORT=" + std::to_string(pop_port) + "\r\n";
  // ssl_settings are appended while the [SSL] section is still open, before any [POP3] section.
  text += options.ssl_settings;
  if (options.pop) {
    text += "[POP3]\r\nPOP3_USE=1\r\nPOP3_SERVER=127.0.0.1\r\nPOP3_PORT=" + std::to_string(unused) +
            "\r\n" + options.pop3_settings;
  }
  return text;
}

}  // namespace

SecuredExchange run_orvel_secured(Script smtp, std::vector<std::string> args,
                                  SecuredRunOptions options) {
  FakeServer smtp_server(std::move(smtp), options.smtp_server);
  std::unique_ptr<FakeServer> pop_server;
  if (options.pop) pop_server = std::make_unique<FakeServer>(*options.pop, options.pop_server);
  TempDir directory;
  directory.write_file(
      "orvel.ini", settings_text(options, smtp_server.port(), pop_server ? pop_server->port() : 0));
  bool has_server = false;
  for (const std::string& arg : args) has_server = has_server || arg.starts_with("-h");
  if (!has_server) args.push_back("-h127.0.0.1");
  SecuredExchange exchange;
  exchange.orvel = run_orvel({.args = args, .env = options.env, .cwd = directory.path()});
  exchange.smtp = smtp_server.finish();
  if (pop_server) exchange.pop = pop_server->finish();
  return exchange;
}

// The steps are appended to the given script, which is returned for chaining.
Script& accept_one_message(Script& script) {
  return script.answer("250 sender ok\r\n")
      .answer("250 recipient ok\r\n")
      .answer("354 go ahead\r\n")
      .answer_data("250 queued\r\n")
      .answer("221 bye\r\n");
}
