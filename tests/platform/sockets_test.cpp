/*
 * Tests address parsing and resolution, connecting with a time limit, and send and receive
 * timeouts for the socket layer. SocketAddress values are built by hand with v4 and v6 and
 * compared with what parse_address_literal and resolve_stream_addresses return. Connect and
 * timeout tests use either a FakeServer that plays a script or a bare Listener owned by the test.
 * A Listener whose accept queue has been filled makes further connects go unanswered, and that is
 * how a timeout or an abandoned worker is brought about. Connected closes whatever socket a
 * connect returned, however the test ends.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/threads.h"
#include "support/fake_server.h"

namespace {

// The family is left at its default, which the IPv4 cases expect to be ipv4. The rest of bytes
// stays as default-constructed.
SocketAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                 std::uint16_t port) {
  SocketAddress address;
  address.bytes = {a, b, c, d};
  address.port = port;
  return address;
}

SocketAddress v6(std::array<std::uint8_t, 16> bytes, std::uint16_t port) {
  SocketAddress address;
  address.family = AddressFamily::ipv6;
  address.bytes = bytes;
  address.port = port;
  return address;
}

const SocketAddress ipv6_loopback = v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0);

bool is_loopback(const SocketAddress& address) {
  if (address.family == AddressFamily::ipv4) return address.bytes[0] == 127;
  return address.bytes == ipv6_loopback.bytes;
}

// A listening socket owned by the test, outside the code under test.
class Listener {
 public:
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads
  // back into address.
  explicit Listener(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    }
    port_ = ntohs(address.sin_port);
  }
  // The filler connections are closed before the listening socket.
  ~Listener() {
    for (int client : fillers_) ::close(client);
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  // Connections that nobody accepts, until the queue is full and further ones go unanswered.
  void fill_queue() {
    // The connects are non-blocking and their results are ignored. With a small backlog the early
    // ones fill the queue and the later ones stay pending. The pause afterwards lets the
    // handshakes settle before the test connects.
    for (int i = 0; i < 8; ++i) {
      int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(port_);
      ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(client);
    }
    ::usleep(200 * 1000);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

// The connected socket of a test, closed however the test ends.
struct Connected {
  // Connected takes whatever result came back, so a failed connect with socket -1 is simply not
  // closed.
  explicit Connected(ConnectResult result) : result(result) {}
  ~Connected() {
    if (result.socket >= 0) socket_close(result.socket);
  }
  ConnectResult result;
};

// Bracketed and bare literals parse to the same address. An IPv4-mapped address stays IPv6, and
// resolving a literal yields exactly that one address.
TEST(SocketAddresses, LiteralsNeedNoNameService) {
  const struct {
    std::string text;
    SocketAddress address;
  } cases[] = {
      {"192.0.2.1", v4(192, 0, 2, 1, 25)},
      {"[192.0.2.1]", v4(192, 0, 2, 1, 25)},
      {"::1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 25)},
      {"[::1]", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 25)},
      {"2001:db8::a:1", v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0, 1}, 25)},
      {"::ffff:192.0.2.1", v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, 25)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_address_literal(c.text, 25), c.address) << c.text;
    EXPECT_EQ(resolve_stream_addresses(c.text, 25), std::vector<SocketAddress>{c.address})
        << c.text;
  }
  // Shortened or hex IPv4 forms, unbalanced brackets and an empty zone after '%' are all refused.
  for (const char* text : {"", "[]", "localhost", "[localhost]", "192.0.2", "0x7f.1", "127.1",
                           "[::1", "::1]", "::1%"}) {
    EXPECT_FALSE(parse_address_literal(text, 25)) << text;
  }
  // Brackets promise a literal: the name inside is never looked up.
  EXPECT_EQ(resolve_stream_addresses("[localhost]", 25), std::vector<SocketAddress>{});
  EXPECT_EQ(resolve_stream_addresses("", 25), std::vector<SocketAddress>{});
}

// The zone name "lo" becomes the interface index in scope_id, and the text form shows the index in
// numbers. The EHLO literal leaves the zone out.
TEST(SocketAddresses, LinkLocalKeepsItsInterface) {
  unsigned index = if_nametoindex("lo");
  ASSERT_NE(index, 0u);
  std::optional<SocketAddress> address = parse_address_literal("fe80::1%lo", 25);
  ASSERT_TRUE(address);
  EXPECT_EQ(address->scope_id, index);
  EXPECT_EQ(address_text(*address), "fe80::1%" + std::to_string(index));
  EXPECT_EQ(ehlo_address_literal(*address), "[IPv6:fe80::1]");
}

// /etc/hosts is scanned by hand: the first word of a line is the address and the rest are names. A
// commented line therefore starts with "#" and never counts.
TEST(SocketAddresses, LocalhostGivesEveryLoopbackAddressOfTheHostsFile) {
  std::vector<SocketAddress> found = resolve_stream_addresses("localhost", 587);
  ASSERT_FALSE(found.empty());
  for (const SocketAddress& address : found) {
    EXPECT_TRUE(is_loopback(address)) << address_text(address);
    EXPECT_EQ(address.port, 587);
  }
  EXPECT_NE(std::find(found.begin(), found.end(), v4(127, 0, 0, 1, 587)), found.end());
  // When the hosts file names ::1 as localhost too, both families come back.
  std::ifstream hosts("/etc/hosts");
  std::string line;
  bool ipv6_listed = false;
  while (std::getline(hosts, line)) {
    std::istringstream words(line);
    std::string address, name;
    words >> address;
    while (words >> name) ipv6_listed |= address == "::1" && name == "localhost";
  }
  SocketAddress ipv6 = ipv6_loopback;
  ipv6.port = 587;
  EXPECT_EQ(std::find(found.begin(), found.end(), ipv6) != found.end(), ipv6_listed);
}

// IPv6 text is lowercased and its zero runs are compressed with "::", and only IPv6 gets the
// "[IPv6:" wrapper in EHLO.
TEST(SocketAddresses, TextForms) {
  const struct {
    std::string literal, text, ehlo;
  } cases[] = {
      {"192.0.2.1", "192.0.2.1", "192.0.2.1"},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", "[IPv6:2001:db8::1]"},
      {"::1", "::1", "[IPv6:::1]"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1", "[IPv6:::ffff:192.0.2.1]"},
  };
  for (const auto& c : cases) {
    std::optional<SocketAddress> address = parse_address_literal(c.literal, 25);
    ASSERT_TRUE(address) << c.literal;
    EXPECT_EQ(address_text(*address), c.text);
    EXPECT_EQ(ehlo_address_literal(*address), c.ehlo);
  }
}

// After the connect the socket must be back in blocking mode and have TCP_NODELAY set, then it
// must carry one greeting and one command in each direction.
TEST(SocketConnect, ConnectsToEitherFamilyAndTalks) {
  for (bool ipv6 : {false, true}) {
    FakeServerOptions options;
    options.ipv6_loopback = ipv6;
    FakeServer server(Script().send("220 ready\r\n").read_line(), options);
    if (!server.listening()) {
      ADD_FAILURE() << "cannot listen on " << (ipv6 ? "::1" : "127.0.0.1");
      continue;
    }
    std::vector<SocketAddress> addresses = resolve_stream_addresses(
        ipv6 ? "::1" : "127.0.0.1", static_cast<std::uint16_t>(server.port()));
    ASSERT_EQ(addresses.size(), 1u);
    Connected connected(socket_connect_within(addresses[0], 5000));
    ASSERT_EQ(connected.result.failure, ConnectFailure::none) << connected.result.error;
    int socket = connected.result.socket;
    EXPECT_EQ(fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    int nodelay = 0;
    socklen_t length = sizeof nodelay;
    ASSERT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &nodelay, &length), 0);
    EXPECT_NE(nodelay, 0);
    char buffer[64];
    long got = socket_receive(socket, buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "220 ready\r\n");
    EXPECT_EQ(socket_send(socket, "EHLO x\r\n", 8), 8);
    socket_close(socket);
    // The socket was closed by hand just above, so -1 keeps Connected from closing it a second
    // time.
    connected.result.socket = -1;
    EXPECT_EQ(server.received(), "EHLO x\r\n");
  }
}

// A limit of 0 and a limit of 2000 ms must both report the refusal as failed with ECONNREFUSED and
// leave no socket.
TEST(SocketConnect, ARefusedConnectLeavesNothingOpen) {
  SocketAddress address = v4(127, 0, 0, 1, static_cast<std::uint16_t>(unused_loopback_port()));
  for (std::int64_t limit : {0, 2000}) {
    ConnectResult result = socket_connect_within(address, limit);
    EXPECT_EQ(result.failure, ConnectFailure::failed);
    EXPECT_EQ(result.error, ECONNREFUSED);
    EXPECT_EQ(result.socket, -1);
  }
}

// With the queue full the connect gets no answer, so after 1000 ms it ends as timed_out with
// ETIMEDOUT.
TEST(SocketConnect, AnUnansweredConnectTimesOut) {
  Listener listener(0);
  listener.fill_queue();
  Connected connected(socket_connect_within(v4(127, 0, 0, 1, listener.port()), 1000));
  EXPECT_EQ(connected.result.failure, ConnectFailure::timed_out);
  EXPECT_EQ(connected.result.error, ETIMEDOUT);
  EXPECT_EQ(connected.result.socket, -1);
}

// The server first waits for a line, so the first receive times out at 1000 ms. Once "go" is sent
// the server pauses 1500 ms, longer than the old limit, before sending 'x'.
TEST(SocketTimeouts, ASilentPeerTimesOutAReadAndALimitCanBeLifted) {
  FakeServer server(Script().read_line().pause(1500).send("x"));
  Connected connected(
      socket_connect_within(v4(127, 0, 0, 1, static_cast<std::uint16_t>(server.port())), 5000));
  int socket = connected.result.socket;
  ASSERT_GE(socket, 0);
  char byte;
  ASSERT_TRUE(socket_set_receive_timeout(socket, 1000));
  EXPECT_EQ(socket_receive(socket, &byte, 1), socket_timed_out);
  // With the limit lifted the same wait ends only with the byte, which comes after the limit.
  ASSERT_TRUE(socket_set_receive_timeout(socket, 0));
  ASSERT_EQ(socket_send(socket, "go\r\n", 4), 4);
  EXPECT_EQ(socket_receive(socket, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
}

// The listener never accepts, but the connection completes in its queue, so the sends fill the
// buffers until one of them waits the full 1000 ms.
TEST(SocketTimeouts, APeerThatStopsReadingTimesOutAWrite) {
  Listener listener(4);
  Connected connected(socket_connect_within(v4(127, 0, 0, 1, listener.port()), 5000));
  int socket = connected.result.socket;
  ASSERT_GE(socket, 0);
  ASSERT_TRUE(socket_set_send_timeout(socket, 1000));
  const std::string block(65536, 'x');
  long last = 0;
  std::size_t sent = 0;
  // Nobody reads: once the buffers on both sides are full, a write makes no progress.
  while (sent < (std::size_t{1} << 30) &&
         (last = socket_send(socket, block.data(), block.size())) > 0) {
    sent += static_cast<std::size_t>(last);
  }
  EXPECT_EQ(last, socket_timed_out) << sent << " bytes sent";
}

// The worker's connect is cut short when the worker is given up on, limit or not.
std::atomic<int> abandoned_connect_port{0};
std::atomic<int> abandoned_connect_outcome{-1};

// A limit of 0 sets no time limit, so against the full queue only abandoning the worker can end
// this connect.
void connect_forever() {
  ConnectResult result = socket_connect_within(
      v4(127, 0, 0, 1, static_cast<std::uint16_t>(abandoned_connect_port.load())), 0);
  if (result.socket >= 0) socket_close(result.socket);
  abandoned_connect_outcome = static_cast<int>(result.failure);
}

// The first wait of 500 ms must fail to show the connect is still blocked. After worker_abandon
// the connect must end as failed, not as timed_out.
TEST(SocketConnect, GivingUpOnTheWorkerEndsItsConnect) {
  Listener listener(0);
  listener.fill_queue();
  abandoned_connect_port = listener.port();
  WorkerThread* worker = worker_start(connect_forever);
  ASSERT_NE(worker, nullptr);
  EXPECT_FALSE(worker_wait(worker, 500));
  worker_abandon(worker);
  EXPECT_TRUE(worker_wait(worker, 10000));
  worker_release(worker);
  EXPECT_EQ(abandoned_connect_outcome.load(), static_cast<int>(ConnectFailure::failed));
}

}  // namespace
