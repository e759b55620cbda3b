#include "protocol/smtp_auth.h"

#include <cstdio>
#include <memory>
#include <string>

#include "encoding/base64.h"
#include "encoding/md5.h"
#include "net/line_io.h"
#include "platform/console.h"
#include "settings/password.h"

namespace {

// Sends a line that carries the password or a response derived from it: the trace shows the
// fixed masked line instead. Once the reply is read the line has left, and its copy in the
// output buffer is wiped.
void send_masked(Connection& connection, std::string& line, const char* masked_trace) {
  send_text(connection, line, Trace::off);
  if (connection.trace) console_printf("%s", masked_trace);
  read_reply(connection, ReplyExpectation::auth_success);
  wipe_secret(line);
  wipe_secret(connection.pending_output);
}

// Appends the base64 form of `data` and a line end to the line, encoding in place so that a
// secret leaves no copy in a temporary text.
void append_base64_line(std::string& line, std::string_view data) {
  std::size_t start = line.size();
  std::size_t length = (data.size() + 2) / 3 * 4;
  line.reserve(start + length + 3);
  line.resize(start + length + 1);
  base64_encode(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                line.data() + start, length + 1, nullptr);
  line.resize(start + length);
  line += "\r\n";
}

// A challenge that is not base64 is answered as an empty one; the text ends at its first zero byte.
std::string decode_challenge(const std::string& text) {
  std::string challenge = base64_decode(text).value_or(std::string());
  return challenge.substr(0, challenge.find('\0'));
}

std::string hex_text(const unsigned char* bytes, std::size_t n) {
  std::string text;
  char pair[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

void authenticate_cram_md5(Connection& connection, const Settings& settings) {
  send_text(connection, "AUTH CRAM-MD5\r\n");
  Reply reply = read_reply(connection, ReplyExpectation::auth_continue);
  std::string challenge = decode_challenge(reply.text);
  if (connection.trace) {
    console_printf("[challenge key : %s]\n", reply.text.c_str());
    console_printf("[challenge decode : %s]\n", challenge.c_str());
  }
  unsigned char digest[16];
  {
    SecretText password = password_decrypt(settings.smtp_password);
    const std::string& key = password.text();
    hmac_md5(reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(),
             reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  }
  std::string line;
  append_base64_line(line, settings.smtp_user + " " + hex_text(digest, sizeof digest));
  send_masked(connection, line, "Send: ****************************************\n");
}

void authenticate_plain(Connection& connection, const Settings& settings) {
  std::string message = settings.smtp_user;
  message += '\0';
  message += settings.smtp_user;
  message += '\0';
  message += password_decrypt(settings.smtp_password).text();
  std::string line = "AUTH PLAIN ";
  append_base64_line(line, message);
  wipe_secret(message);
  send_masked(connection, line, "Send: AUTH PLAIN ****************************************\n");
}

void authenticate_login(Connection& connection, const Settings& settings) {
  send_text(connection, "AUTH LOGIN\r\n");
  read_reply(connection, ReplyExpectation::auth_continue);
  std::string user_line;
  append_base64_line(user_line, settings.smtp_user);
  send_text(connection, user_line);
  read_reply(connection, ReplyExpectation::auth_continue);
  std::string line;
  append_base64_line(line, password_decrypt(settings.smtp_password).text());
  send_masked(connection, line, "Send: **********\n");
}

using Mechanism = void (*)(Connection&, const Settings&);
constexpr Mechanism mechanisms[] = {nullptr, authenticate_cram_md5, authenticate_plain,
                                    authenticate_login};

}  // namespace

void smtp_authenticate(Connection& connection, const Settings& settings) {
  int choice = settings.smtp_auth;
  if (choice >= 1 && choice <= 3) mechanisms[choice](connection, settings);
}
