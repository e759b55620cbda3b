// The worker thread of a run under a time limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct WorkerThread;

// Starts `body` on a new thread, with SIGPIPE blocked there so that a write to a closed peer
// fails instead of killing the process. Null when no thread can be made.
WorkerThread* worker_start(std::function<void()> body);

// Waits at most `timeout_ms` (not at all when it is 0 or less) for the worker to finish: its body
// has returned, or it has lost the claim on ending the process and blocks for good. True when it
// has finished; everything the worker did before is then visible to the caller.
bool worker_wait(WorkerThread* worker, std::int64_t timeout_ms);

// Gives up on the worker: from now on worker_abandoned() is true on its thread, its sleep ends at
// once, and every socket it made is shut down so that a blocked connect, read, write or handshake
// returns. The sockets stay open; their owner still closes them.
void worker_abandon(WorkerThread* worker);

// Frees the handle. A finished worker's thread is joined; an unfinished one is left to run on
// until it ends or the process does.
void worker_release(WorkerThread* worker);

struct WorkerRelease {
  void operator()(WorkerThread* worker) const { worker_release(worker); }
};
using WorkerHandle = std::unique_ptr<WorkerThread, WorkerRelease>;

// True on the thread of a worker that has been given up on; false on every other thread.
bool worker_abandoned();

// Sleeps for `milliseconds` (none when it is 0 or less). On a worker thread it returns early when
// the worker is given up on.
void worker_sleep_ms(std::int64_t milliseconds);

// The sockets a worker makes are known to its handle, so that giving up on the worker can shut
// them down. Called by the socket layer; they do nothing off a worker thread.
void worker_watch_socket(int socket);
void worker_unwatch_socket(int socket);
