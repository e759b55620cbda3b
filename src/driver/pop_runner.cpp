#include "driver/pop_runner.h"

#include <algorithm>
#include <cstdint>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "platform/threads.h"
#include "protocol/pop_before_smtp.h"

namespace {

// How long a worker that was given up on may take to notice. Its blocked socket calls and its
// sleep return at once; only a name lookup cannot be cut short.
constexpr std::int64_t stop_grace_ms = 1000;

void worker_body() {
  pop_before_smtp_worker();
}

std::int64_t time_limit_ms() {
  return std::max<std::int64_t>(run_settings.pop3_timeout_s, 0) * 1000;
}

}  // namespace

int run_pop_before_smtp() {
  WorkerThread* worker = worker_start(worker_body);
  if (worker == nullptr) terminate_run(result_out_of_memory);
  if (worker_wait(worker, time_limit_ms())) {
    worker_release(worker);
    return run_settings.pop_result;
  }

  // The run now ends with 19: a failure the worker meets from here on must not end it with its
  // own code, so this thread takes the end of the process first.
  claim_process_end();
  worker_abandon(worker);
  bool stopped = worker_wait(worker, stop_grace_ms);
  worker_release(worker);
  // A worker still running may be using its connection and TLS objects; they are left to the
  // end of the process rather than released under it.
  if (!stopped) terminate_run_leaving_pop3(result_pop3_timeout);
  return result_pop3_timeout;
}
