// A TCP listener on 127.0.0.1 for the one request a browser sends back after a sign-in (the
// loopback redirect of a native application).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One accepted connection; closed when the object goes.
class LoopbackConnection {
 public:
  explicit LoopbackConnection(int socket) : socket_(socket) {}
  ~LoopbackConnection();
  LoopbackConnection(LoopbackConnection&& other) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&&) = delete;
  LoopbackConnection(const LoopbackConnection&) = delete;

  // The request head: everything up to and including the empty line that ends it. None when the
  // peer closes or errs, the head grows beyond `limit` bytes or `timeout_ms` passes first.
  std::optional<std::string> read_request_head(std::int64_t timeout_ms, std::size_t limit);
  // Writes all the bytes; false on failure.
  bool write_all(std::string_view bytes);

 private:
  int socket_;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at a port the system chooses; none when that fails.
  static std::optional<LoopbackListener> open();
  ~LoopbackListener();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) = delete;
  LoopbackListener(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // The next connection, waiting at most timeout_ms; none when nobody connected in time.
  std::optional<LoopbackConnection> accept(std::int64_t timeout_ms);

 private:
  LoopbackListener(int socket, std::uint16_t port) : socket_(socket), port_(port) {}
  int socket_;
  std::uint16_t port_;
};
