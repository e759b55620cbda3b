// Result codes and the single way out of a failed run.
#pragma once

enum ResultCode : int {
  result_success = 0,
  result_no_recipients = 1,
  result_body_file_missing = 2,
  result_attachment_missing = 3,
  result_work_file_failed = 4,
  result_socket_init_failed = 5,
  result_host_name_unparsable = 6,  // reserved: nothing raises it
  result_socket_create_failed = 7,
  result_connect_failed = 8,
  result_send_failed = 9,
  result_receive_failed = 10,
  result_server_refused = 11,
  result_no_mail_server = 12,
  result_host_name_unavailable = 13,
  result_out_of_memory = 14,
  result_encode_failed = 15,
  result_unknown_error = 16,
  result_option_error = 17,
  result_text_too_long = 18,
  result_pop3_timeout = 19,
  result_pop3_connect_failed = 20,
  result_pop3_no_account = 21,
  result_pop3_bad_password = 22,
  result_tls_missing_object = 23,
  result_tls_failed = 24,
  result_ehlo_followup_refused = 25,
};

// The fixed message of a code, as UTF-8 source text.
const char* result_message(int code);

// Prints the result line and the server line (unless silent), deletes the staged attachment files,
// releases the TLS objects that smtp_ssl and pop_ssl say may be open, and ends the process with the
// code as exit status. Safe to call from the POP before SMTP worker thread: only the thread that
// holds the claim on ending the process (claim_process_end) gets past the start, and any other
// waits there until the process ends.
[[noreturn]] void terminate_run(int code);

// As terminate_run, but leaves the POP3 connection and its TLS objects alone: for a run whose
// stopped POP before SMTP worker could not be joined and may still be using them. Ending the
// process releases them.
[[noreturn]] void terminate_run_leaving_pop3(int code);

// The clean-up that a successful run and terminate_run share: staged files, then the list.
void delete_staged_files();
