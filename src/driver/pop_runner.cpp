#include "driver/pop_runner.h"

#include "driver/result.h"

// Replaced by the worker-thread runner when POP before SMTP lands.
int run_pop_before_smtp() {
  return result_pop3_connect_failed;
}
