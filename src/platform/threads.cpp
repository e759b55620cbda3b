/*
 * Worker threads that their owner can wait for, give up on and release without blocking. State is
 * shared between the handle and the running thread through a shared_ptr, so a detached thread
 * still holds valid state. The owner calls worker_start, then worker_wait and optionally
 * worker_abandon, and finally worker_release once. Inside the body, the thread-local
 * current_worker links sleeps and sockets to that shared state, so abandoning a worker wakes its
 * sleeps and shuts down its sockets.
 */
#include "platform/threads.h"

#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Shared by the handle and the thread itself, so that a worker left running keeps it alive.
struct WorkerShared {
  std::mutex mutex;
  std::condition_variable changed;
  bool finished = false;  // touches nothing of the run any more
  bool returned = false;  // its body returned, so the thread ends and can be joined
  // Atomic because worker_abandoned reads it without taking the mutex.
  std::atomic<bool> abandoned = false;
  // Sockets the body has opened through worker_watch_socket and not yet closed.
  std::vector<int> sockets;
};

// Null on any thread that worker_start did not create, where the functions below fall back to
// plain behaviour.
thread_local WorkerShared* current_worker = nullptr;

void mark_finished(WorkerShared& shared) {
  std::lock_guard lock(shared.mutex);
  shared.finished = true;
  shared.returned = true;
  shared.changed.notify_all();
}

void block_broken_pipe_signal() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

struct WorkerThread {
  std::shared_ptr<WorkerShared> shared;
  std::thread thread;
};

WorkerThread* worker_start(std::function<void()> body) {
  auto worker = std::make_unique<WorkerThread>();
  worker->shared = std::make_shared<WorkerShared>();
  try {
    // The lambda holds its own copy of the shared_ptr, so the state outlives a released handle.
    worker->thread = std::thread([shared = worker->shared, body = std::move(body)] {
      // SIGPIPE is blocked for this thread only.
      block_broken_pipe_signal();
      current_worker = shared.get();
      body();
      mark_finished(*shared);
    });
  } catch (const std::system_error&) {
    // If thread creation fails, the unique_ptr frees the handle and the caller gets null.
    return nullptr;
  }
  return worker.release();
}

bool worker_wait(WorkerThread* worker, std::int64_t timeout_ms) {
  WorkerShared& shared = *worker->shared;
  std::unique_lock lock(shared.mutex);
  // A timeout of 0 or below checks the flag without waiting.
  if (timeout_ms <= 0) return shared.finished;
  return shared.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return shared.finished; });
}

void worker_abandon(WorkerThread* worker) {
  WorkerShared& shared = *worker->shared;
  std::lock_guard lock(shared.mutex);
  shared.abandoned = true;
  // Shutting down wakes a body blocked in send or receive on these sockets.
  for (int socket : shared.sockets) shutdown(socket, SHUT_RDWR);
  shared.changed.notify_all();
}

void worker_release(WorkerThread* worker) {
  bool returned;
  {
    std::lock_guard lock(worker->shared->mutex);
    returned = worker->shared->returned;
  }
  // Join only once the body has returned; otherwise detach, so release never blocks on a stuck
  // body.
  if (returned) {
    worker->thread.join();
  } else {
    worker->thread.detach();
  }
  delete worker;
}

bool worker_abandoned() {
  return current_worker != nullptr && current_worker->abandoned;
}

void worker_sleep_ms(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  std::chrono::milliseconds duration(milliseconds);
  if (current_worker == nullptr) {
    std::this_thread::sleep_for(duration);
    return;
  }
  WorkerShared& shared = *current_worker;
  std::unique_lock lock(shared.mutex);
  // Returns early as soon as the worker is abandoned.
  shared.changed.wait_for(lock, duration, [&] { return shared.abandoned.load(); });
}

void worker_watch_socket(int socket) {
  if (current_worker == nullptr || socket < 0) return;
  WorkerShared& shared = *current_worker;
  std::lock_guard lock(shared.mutex);
  shared.sockets.push_back(socket);
  // Made after the worker was given up on: it must not start talking now.
  if (shared.abandoned) shutdown(socket, SHUT_RDWR);
}

void worker_unwatch_socket(int socket) {
  if (current_worker == nullptr) return;
  WorkerShared& shared = *current_worker;
  std::lock_guard lock(shared.mutex);
  std::erase(shared.sockets, socket);
}
