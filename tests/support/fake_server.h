// A scriptable fake server on loopback for protocol tests: it accepts one connection on a port the
// system picks, plays a script of replies (in pieces, with pauses, with a close) and records every
// byte it receives, so a test can compare the whole transcript as bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the server reads from and writes to. The plain one works on the accepted socket; a TLS
// transport wraps it, either from the first byte or from a step of the script on (STARTTLS).
class FakeTransport {
 public:
  virtual ~FakeTransport() = default;
  // Up to `capacity` bytes; 0 when the peer closed, below 0 on error.
  virtual long read(char* buffer, std::size_t capacity) = 0;
  // All the bytes; false on error.
  virtual bool write(std::string_view bytes) = 0;
  // The socket underneath, for waiting with a time limit.
  virtual int socket() const = 0;
  // Whether bytes are already buffered inside the transport (TLS records decrypted ahead).
  virtual bool has_buffered_input() const { return false; }
};

std::unique_ptr<FakeTransport> make_plain_transport(int socket);

// Turns the current transport into another (for example a TLS server session over it). Returns
// null when that fails; the script then stops.
using TransportUpgrade =
    std::function<std::unique_ptr<FakeTransport>(std::unique_ptr<FakeTransport> current)>;

struct ScriptStep {
  enum class Kind { send, read_line, read_data, read_once, pause, close, upgrade };
  Kind kind;
  std::string bytes;         // send
  int milliseconds = 0;      // pause
  TransportUpgrade upgrade;  // upgrade
};

class Script {
 public:
  // Writes the bytes in one write.
  Script& send(std::string bytes);
  // Writes each piece on its own, pausing `gap_ms` before every piece after the first so that the
  // client receives them in separate reads.
  Script& send_pieces(const std::vector<std::string>& pieces, int gap_ms = 150);
  // Waits for the next line (through CR LF) from the client.
  Script& read_line();
  // Waits for the next line, then writes the reply: "reply X to whatever command comes".
  Script& answer(std::string reply);
  // Waits for the end of message data ("\r\n.\r\n" at a line start), then writes the reply.
  Script& answer_data(std::string reply);
  // Waits for the client's next write of any size.
  Script& read_once();
  Script& pause(int milliseconds);
  // Closes the connection at this point; the rest of the script is not played.
  Script& close();
  Script& upgrade(TransportUpgrade to);

  const std::vector<ScriptStep>& steps() const { return steps_; }

 private:
  std::vector<ScriptStep> steps_;
};

struct FakeServerOptions {
  // Applied to the accepted connection before the first step (TLS from the first byte).
  TransportUpgrade initial_upgrade;
  // How long a read step waits before the server gives up on the client.
  int read_timeout_ms = 15000;
  // Listen on ::1 instead of 127.0.0.1.
  bool ipv6_loopback = false;
};

struct FakeServerRecord {
  std::string received;            // every byte the client sent, in order
  std::vector<std::string> reads;  // the same bytes as each read returned them
  bool script_completed = false;   // every step was played (the client may still have closed)
  bool client_closed = false;      // the client closed its side
  std::string failure;             // why the script stopped early, empty when it did not
};

class FakeServer {
 public:
  explicit FakeServer(Script script, FakeServerOptions options = {});
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // False when the server could not listen (::1 on a machine without IPv6, for one).
  bool listening() const { return listener_ >= 0; }
  // Waits until the session is over (script played and the client closed, or the script
  // stopped) and returns what happened.
  const FakeServerRecord& finish();
  // The bytes received, after finish().
  const std::string& received() { return finish().received; }

 private:
  void serve();
  // Plays the steps; false when the script stopped early. An upgrade step replaces `transport`.
  bool play(std::unique_ptr<FakeTransport>& transport);
  // Reads once more from the client into the record and the unread bytes; false on a close, an
  // error or the time limit.
  bool receive_more(FakeTransport& transport);
  // Reads until `end_of` finds the end of what the step waits for in the unread bytes, and drops
  // the bytes up to there.
  bool consume(FakeTransport& transport, std::size_t (*end_of)(const std::string&));

  Script script_;
  FakeServerOptions options_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  FakeServerRecord record_;
  std::string unread_;  // received but not yet consumed by a read step
};

// A loopback port on which nothing listens (bound and released at once).
int unused_loopback_port();

// A loopback listener whose queue is full: further connection requests are dropped, so a connect
// to it keeps waiting until its caller gives up. Closes both sockets when it goes.
class FullListenQueue {
 public:
  FullListenQueue();
  ~FullListenQueue();
  FullListenQueue(const FullListenQueue&) = delete;
  FullListenQueue& operator=(const FullListenQueue&) = delete;
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// The canned dialogue of a delivery that the server accepts: greeting, EHLO, MAIL FROM, one RCPT
// TO per recipient, DATA, the message, QUIT.
Script accepting_smtp_script(int recipient_count);
