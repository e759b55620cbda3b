/*
 * Builds canned POP3 dialogues and runs the built orvel against a fake POP3 server, with an
 * optional fake SMTP server. The run writes an orvel.ini into a temporary directory, in CR LF
 * lines, pointing POP before SMTP at the fake server's port. The password is stored in the form
 * the child decrypts, and the key prefix variable is passed on. Once orvel has exited, both
 * servers are finished so that their records are complete.
 */
#include "support/fake_pop3.h"

#include <cstdlib>

#include "settings/password.h"
#include "support/temp_dir.h"

// There are three answer() steps, each waiting for one client line: USER, PASS and QUIT in turn.
Script pop3_user_pass_script(std::string greeting) {
  return Script()
      .send(std::move(greeting))
      .answer("+OK user ok\r\n")
      .answer("+OK logged in\r\n")
      .answer("+OK bye\r\n");
}

Script pop3_apop_script(std::string greeting) {
  return Script().send(std::move(greeting)).answer("+OK logged in\r\n").answer("+OK bye\r\n");
}

// The child can decrypt this only with the same key settings, which is why
// key_prefix_environment() goes into its environment too.
std::string stored_password(const std::string& password) {
  return password_encrypt(password);
}

std::vector<std::pair<std::string, std::string>> key_prefix_environment() {
  // Passes ORVEL_KEY_PREFIX on only when this process has it set; otherwise the child gets no such
  // variable.
  if (const char* prefix = std::getenv("ORVEL_KEY_PREFIX")) return {{"ORVEL_KEY_PREFIX", prefix}};
  return {};
}

PopExchange run_orvel_with_pop(Script pop3, std::optional<Script> smtp, const PopAccount& account,
                               std::vector<std::string> args,
                               const FakeServerOptions& pop3_options) {
  FakeServer pop3_server(std::move(pop3), pop3_options);
  std::optional<FakeServer> smtp_server;
  if (smtp) smtp_server.emplace(std::move(*smtp));
  // Without an SMTP script, the port comes from unused_loopback_port(), so orvel's SMTP connection
  // finds no listener.
  int smtp_port = smtp_server ? smtp_server->port() : unused_loopback_port();

  TempDir directory;
  directory.write_file("orvel.ini",
                       "[POP3]\r\nPOP3_USE=1\r\nPOP3_SERVER=" + account.server + "\r\nPOP3_PORT=" +
                           std::to_string(pop3_server.port()) + "\r\nPOP3_USER=" + account.user +
                           "\r\nPOP3_PASS=" + stored_password(account.password) +
                           "\r\nAPOP_USE=" + std::to_string(account.use_apop) +
                           "\r\nPOP3_TIME_OUT=" + std::to_string(account.timeout_s) +
                           "\r\nPOP3_AFTER_WAIT=" + std::to_string(account.after_wait_ms) +
                           "\r\n[SMTP]\r\nSMTP_PORT=" + std::to_string(smtp_port) + "\r\n");
  // Appended after the caller's arguments.
  args.push_back("-h127.0.0.1");

  PopExchange exchange;
  exchange.orvel =
      run_orvel({.args = args, .env = key_prefix_environment(), .cwd = directory.path()});
  // Called only after run_orvel returns, so the server thread has seen the client close or time
  // out.
  exchange.pop3 = pop3_server.finish();
  if (smtp_server) exchange.smtp = smtp_server->finish();
  return exchange;
}
