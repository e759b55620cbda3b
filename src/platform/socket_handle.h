// Ownership of a socket descriptor: closed when its owner goes, whichever way the run leaves.
#pragma once

#include <utility>

#include "platform/sockets.h"

class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(int socket) : socket_(socket) {}
  SocketHandle(SocketHandle&& other) noexcept : socket_(std::exchange(other.socket_, -1)) {}
  SocketHandle& operator=(SocketHandle&& other) noexcept {
    reset(std::exchange(other.socket_, -1));
    return *this;
  }
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle() { reset(); }

  int get() const { return socket_; }
  bool is_open() const { return socket_ >= 0; }
  void reset(int socket = -1) {
    if (socket_ >= 0) socket_close(socket_);
    socket_ = socket;
  }

 private:
  int socket_ = -1;
};
