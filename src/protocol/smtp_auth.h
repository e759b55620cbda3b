// SMTP AUTH with the mechanism the settings choose.
#pragma once

#include <string>

#include "core/settings.h"
#include "net/connection.h"

struct AuthInputs {
  const Settings& settings;
  // The mail server's name and the port connected to, which OAUTHBEARER names.
  const ServerAddress& server;
  // For 4 and 5: the OAuth 2.0 access token; empty otherwise.
  const std::string& access_token;
};

// smtp_auth 1 CRAM-MD5, 2 PLAIN, 3 LOGIN with smtp_user and smtp_password; 4 XOAUTH2 and
// 5 OAUTHBEARER with smtp_user and the access token; any other value sends nothing. The password
// is decrypted at the point of use; neither it nor the token is ever traced. A refusal fails with
// 11, also after a 334 that reports a token error (answered as the mechanism requires first).
void smtp_authenticate(Connection& connection, const AuthInputs& in);
