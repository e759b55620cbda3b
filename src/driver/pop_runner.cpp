#include "driver/pop_runner.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/threads.h"
#include "protocol/pop_before_smtp.h"

namespace {

// How long a worker that was given up on may take to notice. Its blocked socket calls and its
// sleep return at once; only a name lookup cannot be cut short.
constexpr std::int64_t stop_grace_ms = 1000;

std::int64_t time_limit_ms(const Settings& settings) {
  return std::max<std::int64_t>(settings.pop3_timeout_s, 0) * 1000;
}

}  // namespace

PopOutcome run_pop_before_smtp(const Settings& settings, bool trace) {
  // Shared with the worker, which may outlive this call when it cannot be stopped.
  auto worker_settings = std::make_shared<const Settings>(settings);
  auto result = std::make_shared<std::optional<Failure>>();
  WorkerHandle worker(worker_start([worker_settings, result, trace] {
    *result = pop_before_smtp_worker(*worker_settings, trace);
  }));
  if (worker == nullptr) fail(ResultCode::out_of_memory);
  if (worker_wait(worker.get(), time_limit_ms(settings))) return {*result, false};

  // From here the run ends with 19 whatever the worker meets; it is told to stop, and what it
  // opened it releases itself on its own thread.
  worker_abandon(worker.get());
  bool stopped = worker_wait(worker.get(), stop_grace_ms);
  return {Failure{ResultCode::pop3_timeout}, !stopped};
}
