/* bulk_sink: a loopback SMTP sink for large messages. It accepts every command, reads message data
 * in large blocks and looks only for the end-of-data line, so that it never throttles the client.
 * Nothing is stored; after each session one line "<data bytes> <seconds from DATA to its end>" is
 * appended to the log file.
 *
 *   bulk_sink PORT_FILE LOG_FILE
 *
 * It listens on 127.0.0.1 on a port the system picks, writes the number to PORT_FILE when ready,
 * and serves one connection at a time until it is killed. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#define BLOCK_SIZE (1 << 20)
#define END_OF_DATA "\r\n.\r\n"

static char block[BLOCK_SIZE + 8];

static int send_all(int fd, const char *text) {
  size_t left = strlen(text);
  while (left > 0) {
    ssize_t n = send(fd, text, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    text += n;
    left -= (size_t)n;
  }
  return 0;
}

static const char *reply_to(const char *line) {
  static const struct { const char *verb, *reply; } verbs[] = {
      {"EHLO", "250-bulk-sink\r\n250-8BITMIME\r\n250 SIZE\r\n"}, {"HELO", "250 bulk-sink\r\n"},
      {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"}, {"DATA", "354 go ahead\r\n"},
      {"QUIT", "221 bye\r\n"}, {"RSET", "250 ok\r\n"}, {"NOOP", "250 ok\r\n"}};
  for (size_t i = 0; i < sizeof verbs / sizeof verbs[0]; ++i) {
    if (strncasecmp(line, verbs[i].verb, 4) == 0) return verbs[i].reply;
  }
  return "502 not implemented\r\n";
}

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* One session. `held` bytes wait at the start of `block`; in data mode the first bytes of a block
 * may complete an end marker begun in the previous one, so up to four bytes are carried over. */
static void serve(int fd, FILE *log) {
  size_t held = 0;
  int in_data = 0;
  unsigned long long data_bytes = 0;
  double data_start = 0;
  if (send_all(fd, "220 bulk-sink ready\r\n") != 0) return;
  for (;;) {
    ssize_t n = recv(fd, block + held, BLOCK_SIZE - held, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    held += (size_t)n;
    for (;;) {
      if (in_data) {
        char *end = memmem(block, held, END_OF_DATA, 5);
        if (end == NULL) {
          size_t keep = held < 4 ? held : 4;
          data_bytes += held - keep;
          memmove(block, block + held - keep, keep);
          held = keep;
          break;
        }
        size_t used = (size_t)(end - block) + 5;
        data_bytes += used;
        fprintf(log, "%llu %.6f\n", data_bytes - 2, now_seconds() - data_start);
        fflush(log);
        in_data = 0;
        memmove(block, block + used, held - used);
        held -= used;
        if (send_all(fd, "250 accepted\r\n") != 0) return;
        continue;
      }
      char *line_end = memmem(block, held, "\r\n", 2);
      if (line_end == NULL) break;
      *line_end = '\0';
      const char *reply = reply_to(block);
      size_t used = (size_t)(line_end - block) + 2;
      int quit = strncasecmp(block, "QUIT", 4) == 0;
      if (strncasecmp(block, "DATA", 4) == 0) {
        in_data = 1;
        data_start = now_seconds();
        /* A line end in front lets an empty message's "." line match the marker too; it is not
         * counted in the log. */
        memmove(block + 2, block + used, held - used);
        memcpy(block, "\r\n", 2);
        held = held - used + 2;
        data_bytes = 0;
        if (send_all(fd, reply) != 0) return;
        continue;
      }
      memmove(block, block + used, held - used);
      held -= used;
      if (send_all(fd, reply) != 0 || quit) return;
    }
    if (held == BLOCK_SIZE) held = 0; /* an endless command line: drop it */
  }
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bulk_sink PORT_FILE LOG_FILE\n");
    return 2;
  }
  FILE *log = fopen(argv[2], "a");
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (log == NULL || listener < 0 || bind(listener, (struct sockaddr *)&address, length) != 0 ||
      listen(listener, 8) != 0 || getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
    perror("bulk_sink");
    return 1;
  }
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.tmp", argv[1]);
  FILE *port_file = fopen(temporary, "w");
  if (port_file == NULL) return 1;
  fprintf(port_file, "%d\n", ntohs(address.sin_port));
  fclose(port_file);
  rename(temporary, argv[1]);
  for (;;) {
    int client = accept(listener, NULL, NULL);
    if (client < 0) {
      if (errno == EINTR) continue;
      perror("bulk_sink: accept");
      return 1;
    }
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    serve(client, log);
    close(client);
  }
}
