// POP before SMTP on a worker thread under the time limit pop3_timeout_s.
#pragma once

// Returns 0 when the login succeeded, 19 when the worker did not end in time, otherwise the code
// the worker left in pop_result.
int run_pop_before_smtp();
