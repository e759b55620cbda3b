// The numeric results a run ends with; batch jobs read them as the exit status, so no code ever
// changes its meaning and new failures get new numbers.
#pragma once

enum class ResultCode : int {
  success = 0,
  no_recipients = 1,
  body_file_missing = 2,
  attachment_missing = 3,
  work_file_failed = 4,
  socket_init_failed = 5,  // cannot happen here: sockets need no start-up on this platform
  host_name_unparsable = 6,
  socket_create_failed = 7,
  connect_failed = 8,
  send_failed = 9,
  receive_failed = 10,
  server_refused = 11,
  no_mail_server = 12,
  host_name_unavailable = 13,
  out_of_memory = 14,
  encode_failed = 15,
  unknown_error = 16,
  option_error = 17,
  text_too_long = 18,
  pop3_timeout = 19,
  pop3_connect_failed = 20,
  pop3_no_account = 21,
  pop3_bad_password = 22,
  tls_missing_object = 23,
  tls_failed = 24,
  ehlo_followup_refused = 25,
  oauth_token_unavailable = 26,
};

constexpr int exit_status_of(ResultCode code) {
  return static_cast<int>(code);
}
