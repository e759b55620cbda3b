// The values of the settings file. A switch holds whatever integer the file gives; each user
// decides whether "on" means exactly 1 or above 0, as the file's readers always have.
#pragma once

#include <string>

struct Settings {
  std::string settings_path;

  int pop_before_smtp = 0;
  int use_apop = 0;
  std::string pop3_server;
  std::string pop3_user;
  std::string pop3_password;  // stored (encrypted hexadecimal) form
  int pop3_port = 0;
  int pop3_after_wait_ms = 0;
  int pop3_timeout_s = 0;

  int smtp_port = 0;
  std::string smtp_user;
  std::string smtp_password;  // stored form
  int smtp_auth = 0;          // 1 CRAM-MD5, 2 PLAIN, 3 LOGIN, 4 XOAUTH2, 5 OAUTHBEARER, else none

  int smtps_port = 0;
  int pops_port = 0;
  int smtp_ssl = 0;
  int pop_ssl = 0;
  int ssl_tls = 0;
  int starttls = 0;

  // Seconds that each connect, handshake, reply and write may take; 0 or below: no limit.
  int smtp_timeout_s = 300;

  int message_id_always = 0;  // 1: every message gets a generated Message-Id
  std::string helo_name;      // the name to give in EHLO and HELO instead of the host's own

  // [OAUTH2], as the file gives them; the driver reads them into the token module's settings.
  std::string oauth2_provider;  // microsoft, google or custom
  std::string oauth2_grant;     // refresh_token, client_credentials or command
  std::string oauth2_tenant;
  std::string oauth2_client_id;
  std::string oauth2_client_secret;  // stored form; empty for a public client
  std::string oauth2_scope;          // empty: the provider's; the three addresses likewise
  std::string oauth2_token_url;
  std::string oauth2_device_url;
  std::string oauth2_auth_url;
  std::string oauth2_token_command;
};
