// POP before SMTP: one POP3 login (APOP or USER/PASS, plain or over TLS) just before sending.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/settings.h"

// The worker thread's body: logs in to pop3_server (on pops_port over TLS when pop_ssl is 1,
// else on pop3_port), says QUIT, closes the connection, then waits pop3_after_wait_ms. Returns
// nothing then, or the failure: 7, 13, 20, 21, 22, 23 or 24. With `trace`, the dialogue is traced.
// Once the runner gives up on it, it stops at the next step, prints nothing more and returns 19.
// Everything it opens it also releases, on its own thread.
std::optional<Failure> pop_before_smtp_worker(const Settings& settings, bool trace);

// The APOP timestamp in a greeting: from the first '<' after "+OK " up to and including the next
// '>', or to the end of the text when no '>' follows; empty when there is no '<'. The greeting
// counts up to its first zero byte.
std::string extract_apop_timestamp(std::string_view greeting);
