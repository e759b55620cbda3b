// orvel-sink: a loopback SMTP sink for the demo and the benchmarks. It accepts every message,
// answers at once (Nagle off, one write per reply), and can keep each session's received bytes in a
// file. It serves one connection at a time until it is stopped.
//
//   orvel-sink --port-file FILE [--store DIR] [--timings FILE] [--port N]
//
// It listens on 127.0.0.1 (port N, or one the system picks) and writes the port number to FILE
// once it is ready. With --store, session N is saved as DIR/session-NNNN.txt. With --timings, the
// time from accepting a client to the end of its session (QUIT answered, or the client gone) is
// appended to FILE in microseconds, one line per session: the exchange alone, without the
// client's process start.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

struct Options {
  std::string port_file;
  std::string store;
  std::string timings;
  int port = 0;
};

long long now_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

bool write_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool starts_with_verb(std::string_view line, std::string_view verb) {
  if (line.size() < verb.size()) return false;
  for (std::size_t i = 0; i < verb.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != verb[i]) return false;
  }
  return true;
}

struct Verb {
  std::string_view name;
  std::string_view reply;
};

const Verb verbs[] = {
    {"EHLO", "250-orvel-sink\r\n250-8BITMIME\r\n250 SMTPUTF8\r\n"},
    {"HELO", "250 orvel-sink\r\n"},
    {"MAIL", "250 sender ok\r\n"},
    {"RCPT", "250 recipient ok\r\n"},
    {"RSET", "250 reset\r\n"},
    {"NOOP", "250 ok\r\n"},
    {"DATA", "354 end with <CRLF>.<CRLF>\r\n"},
    {"QUIT", "221 bye\r\n"},
};

std::string_view reply_to(std::string_view line) {
  for (const Verb& verb : verbs) {
    if (starts_with_verb(line, verb.name)) return verb.reply;
  }
  return "502 command not implemented\r\n";
}

// Plays one session; returns every byte received.
std::string serve(int socket) {
  std::string received, unread;
  bool in_data = false;
  if (!write_all(socket, "220 orvel-sink ESMTP ready\r\n")) return received;
  char block[65536];
  for (;;) {
    ssize_t n = recv(socket, block, sizeof block, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return received;
    received.append(block, static_cast<std::size_t>(n));
    unread.append(block, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = unread.find("\r\n")) != std::string::npos) {
      std::string line = unread.substr(0, end);
      unread.erase(0, end + 2);
      if (in_data) {
        if (line == ".") {
          in_data = false;
          if (!write_all(socket, "250 message accepted\r\n")) return received;
        }
        continue;
      }
      std::string_view reply = reply_to(line);
      if (!write_all(socket, reply)) return received;
      if (starts_with_verb(line, "DATA")) in_data = true;
      if (starts_with_verb(line, "QUIT")) return received;
    }
  }
}

int open_listener(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("orvel-sink: listen");
    std::exit(1);
  }
  port = ntohs(address.sin_port);
  return listener;
}

// Written beside the final name and renamed, so a reader never sees a half-written number.
void publish_port(const std::string& path, int port) {
  std::string temporary = path + ".tmp";
  std::ofstream(temporary) << port << "\n";
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror("orvel-sink: port file");
    std::exit(1);
  }
}

void store_session(const std::string& directory, int number, const std::string& received) {
  char name[32];
  std::snprintf(name, sizeof name, "/session-%04d.txt", number);
  std::ofstream file(directory + name, std::ios::binary);
  file.write(received.data(), static_cast<std::streamsize>(received.size()));
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: orvel-sink --port-file FILE [--store DIR] [--timings FILE] [--port N]\n");
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options options;
  if (argc % 2 == 0) usage();
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--port-file") {
      options.port_file = value;
    } else if (name == "--store") {
      options.store = value;
    } else if (name == "--timings") {
      options.timings = value;
    } else if (name == "--port") {
      options.port = std::atoi(value);
    } else {
      usage();
    }
  }
  if (options.port_file.empty()) usage();
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  int listener = open_listener(options.port);
  publish_port(options.port_file, options.port);
  for (int session = 1;; ++session) {
    int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR) continue;
      std::perror("orvel-sink: accept");
      return 1;
    }
    long long start = now_us();
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string received = serve(client);
    long long elapsed = now_us() - start;
    close(client);
    if (!options.store.empty()) store_session(options.store, session, received);
    if (!options.timings.empty()) std::ofstream(options.timings, std::ios::app) << elapsed << "\n";
  }
}
