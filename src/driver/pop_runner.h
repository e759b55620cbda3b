// POP before SMTP on a worker thread under the time limit pop3_timeout_s.
#pragma once

#include <optional>

#include "core/failure.h"
#include "core/settings.h"

struct PopOutcome {
  // None when the login succeeded; 19 when the worker did not end in time; otherwise the worker's.
  std::optional<Failure> failure;
  // The worker overran and could not be stopped (a name lookup cannot be cut short): it may still
  // be using what it opened, so the process must end without running exit handlers under it.
  bool worker_left_running = false;
};

// Fails with 14 when no thread can be made.
PopOutcome run_pop_before_smtp(const Settings& settings, bool trace);
