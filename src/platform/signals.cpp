#include "platform/signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Plain arrays, changed only while the signals are held, so the handler always sees whole entries.
char** staged_paths = nullptr;
std::size_t staged_count = 0;
std::size_t staged_capacity = 0;
bool installed = false;
sigset_t mask_before_hold;

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : termination_signals) sigaddset(&set, signal_number);
  return set;
}

void delete_staged_files_and_reraise(int signal_number) {
  for (std::size_t i = 0; i < staged_count; ++i) unlink(staged_paths[i]);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // The signal is blocked while its handler runs: raised now, it ends the process as soon as it is
  // let through, with the status a caller expects from it.
  raise(signal_number);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  _exit(128 + signal_number);
}

}  // namespace

void install_staged_file_cleanup() {
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = delete_staged_files_and_reraise;
  action.sa_mask = termination_set();
  for (int signal_number : termination_signals) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

void hold_termination_signals() {
  sigset_t set = termination_set();
  sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

void release_termination_signals() {
  sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

bool add_staged_file_for_cleanup(const std::string& path) {
  if (staged_count == staged_capacity) {
    std::size_t capacity = staged_capacity == 0 ? 16 : staged_capacity * 2;
    auto** grown = static_cast<char**>(std::realloc(staged_paths, capacity * sizeof(char*)));
    if (grown == nullptr) return false;
    staged_paths = grown;
    staged_capacity = capacity;
  }
  char* copy = strdup(path.c_str());
  if (copy == nullptr) return false;
  staged_paths[staged_count++] = copy;
  return true;
}

void forget_staged_files_for_cleanup() {
  for (std::size_t i = 0; i < staged_count; ++i) std::free(staged_paths[i]);
  staged_count = 0;
}
