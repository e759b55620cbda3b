// POP before SMTP: one POP3 login (APOP or USER/PASS, plain or over TLS) just before sending.
#pragma once

#include <string>
#include <string_view>

// The worker thread's body. Sets pop_result to 0 first; logs in to pop3_server on
// pop_connection, says QUIT, closes and releases the connection and its TLS objects, then waits
// pop3_after_wait_ms. Returns 0 then, or 5, 7, 20, 21 or 22 on a failure (also left in
// pop_result, with the connection left open for terminate_run). An unresolvable server (13) and
// TLS failures (23, 24) end the run from this thread. Once the runner gives up on it, it stops at
// the next step, prints nothing more and returns 19.
int pop_before_smtp_worker();

// The APOP timestamp in a greeting: from the first '<' after "+OK " up to and including the next
// '>', or to the end of the text when no '>' follows; empty when there is no '<'. The greeting
// counts up to its first zero byte.
std::string extract_apop_timestamp(std::string_view greeting);
