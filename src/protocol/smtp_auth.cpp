#include "protocol/smtp_auth.h"

#include <cstdio>
#include <memory>
#include <string>

#include "core/failure.h"
#include "encoding/base64.h"
#include "encoding/md5.h"
#include "net/line_io.h"
#include "oauth/sasl_text.h"
#include "oauth/token_response.h"
#include "platform/console.h"
#include "settings/password.h"

namespace {

// Sends a line that carries the password or a response derived from it: the trace shows the
// fixed masked line instead. Once the reply is read the line has left, and its copy in the
// output buffer is wiped.
// The reply must end the mechanism (235); where `token_challenge` allows, a 334 may instead carry
// the server's explanation of a refused token.
Reply send_masked(Connection& connection, std::string& line, const char* masked_trace,
                  bool token_challenge = false) {
  send_text(connection, line, Trace::off);
  if (connection.trace) console_printf("%s", masked_trace);
  struct WipeAfterwards {
    std::string& line;
    std::string& output;
    ~WipeAfterwards() {
      wipe_secret(line);
      wipe_secret(output);
    }
  } wipe{line, connection.pending_output};
  if (!token_challenge) return read_reply(connection, ReplyExpectation::auth_success);
  SmtpReply reply = receive_reply(connection, "Waiting CRLF\n", CloseRule::always_fails);
  if (!reply_meets(reply, ReplyExpectation::auth_continue) &&
      !reply_meets(reply, ReplyExpectation::auth_success)) {
    fail(ResultCode::server_refused, reply.code, reply_one_line(reply.text));
  }
  return {reply.code, reply_text_of(reply.text)};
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

void authenticate_cram_md5(Connection& connection, const AuthInputs& in) {
  const Settings& settings = in.settings;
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

void authenticate_plain(Connection& connection, const AuthInputs& in) {
  const Settings& settings = in.settings;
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

void authenticate_login(Connection& connection, const AuthInputs& in) {
  const Settings& settings = in.settings;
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

// A 334 after the token means the server refused it and explains why in base64 JSON. The mechanism
// still has to be finished with its error answer before the server gives the final refusal, whose
// failure then carries the explanation too.
void finish_token_refusal(Connection& connection, const Reply& challenge,
                          std::string_view error_answer) {
  std::string explanation = printable_text(decode_challenge(challenge.text), 300);
  if (connection.trace) console_printf("[challenge decode : %s]\n", explanation.c_str());
  try {
    send_text(connection, std::string(error_answer) + "\r\n");
    read_reply(connection, ReplyExpectation::auth_success);
  } catch (Failure& refusal) {
    if (!explanation.empty()) {
      if (!refusal.detail.empty()) refusal.detail += ' ';
      refusal.detail += "(token refused: " + explanation + ")";
    }
    throw;
  }
}

// The AUTH line around an initial response that carries the token, built without leaving a copy.
std::string token_line(std::string_view command, std::string encoded) {
  std::string line;
  line.reserve(command.size() + encoded.size() + 2);
  line += command;
  line += encoded;
  line += "\r\n";
  wipe_secret(encoded);
  return line;
}

void authenticate_xoauth2(Connection& connection, const AuthInputs& in) {
  std::string line = token_line(
      "AUTH XOAUTH2 ", xoauth2_initial_response_base64(in.settings.smtp_user, in.access_token));
  Reply reply = send_masked(connection, line,
                            "Send: AUTH XOAUTH2 ****************************************\n", true);
  if (reply.code == 334) finish_token_refusal(connection, reply, xoauth2_error_answer);
}

void authenticate_oauthbearer(Connection& connection, const AuthInputs& in) {
  std::string line = token_line(
      "AUTH OAUTHBEARER ",
      oauthbearer_initial_response_base64(in.settings.smtp_user, in.server.name,
                                          static_cast<unsigned>(in.server.port), in.access_token));
  Reply reply = send_masked(
      connection, line, "Send: AUTH OAUTHBEARER ****************************************\n", true);
  if (reply.code == 334) finish_token_refusal(connection, reply, oauthbearer_error_answer);
}

using Mechanism = void (*)(Connection&, const AuthInputs&);
constexpr Mechanism mechanisms[] = {nullptr,
                                    authenticate_cram_md5,
                                    authenticate_plain,
                                    authenticate_login,
                                    authenticate_xoauth2,
                                    authenticate_oauthbearer};

}  // namespace

void smtp_authenticate(Connection& connection, const AuthInputs& in) {
  int choice = in.settings.smtp_auth;
  if (choice >= 1 && choice <= 5) mechanisms[choice](connection, in);
}
