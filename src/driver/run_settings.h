// The one process-wide record of a run: settings-file values, command-line options and the working
// state that several subsystems share. Every field starts at 0, empty or none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "encoding/charset.h"
#include "net/connection.h"

struct ssl_ctx_st;

struct RunSettings {
  // Settings file (orvel.ini). Switches hold whatever integer the file gives; each user decides
  // whether "on" means exactly 1 or above 0.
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
  int smtp_auth = 0;          // 1 CRAM-MD5, 2 PLAIN, 3 LOGIN, anything else none
  int smtps_port = 0;
  int pops_port = 0;
  int smtp_ssl = 0;
  int pop_ssl = 0;
  int ssl_tls = 0;
  int starttls = 0;

  // Command line.
  std::string program_name;
  std::string recipients;  // empty until the first plain argument
  std::string mail_server;
  std::string mail_from;
  std::string subject;
  std::string body_text;
  int body_text_given = 0;
  std::string body_file;
  std::string attachment_spec;
  std::vector<std::string> attachment_paths;
  int attachment_count = 0;
  int priority = 0;
  int reply_to_mode = 0;  // 0 none, 1 the sender's address, 2 reply_to_text
  std::string reply_to_text;
  int notify_given = 0;
  std::string notify_to;
  int message_id_given = 0;
  std::string message_id_text;
  int html_attach = 0;
  int tz_adjust = 0;
  std::string tz_value;
  Charset charset = Charset::iso2022jp;
  BodyEncoding body_encoding = BodyEncoding::bit7;
  int info_mode = 0;
  int debug_mode = 0;
  int silent = 0;
  int help_requested = 0;

  // Working state.
  int console_setup_requested = 0;
  std::string temp_dir;
  std::string boundary;
  // Kept as lists rather than comma-joined texts: a temporary directory may itself hold a comma.
  std::vector<std::string> temp_files;
  std::vector<std::string> attachment_names;
  int attachments_staged = 0;
  Connection smtp_connection = make_connection(ServerKind::smtp);
  Connection pop_connection = make_connection(ServerKind::pop3);
  ssl_ctx_st* smtp_tls_context = nullptr;
  ssl_ctx_st* pop_tls_context = nullptr;
  int pop_result = 0;
  int last_reply_code = 0;
};

extern RunSettings run_settings;
