// POP3 status lines read whole, however the bytes are split: "+OK" or "-ERR" is judged on the
// complete line, never on the first piece that happens to arrive. Pure: no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A status line longer than this is taken as a refusal rather than waited on for ever.
inline constexpr std::size_t max_pop3_status_bytes = 65536;

struct Pop3Status {
  // The line starts with "+OK".
  bool ok = false;
  // The line, CR LF included; for a line that grew too long, its first max_pop3_status_bytes
  // bytes (and ok is false).
  std::string line;
};

// Collects bytes and cuts them into status lines (ended by CR LF). Bytes after a line wait for the
// next call to take().
class Pop3StatusReader {
 public:
  void feed(std::string_view bytes);

  // The next complete status line, removed from what is held; none while more bytes are needed.
  std::optional<Pop3Status> take();

  // True while bytes of an unfinished line are held.
  bool holds_bytes() const { return !held_.empty(); }

 private:
  std::string held_;
  std::size_t searched_ = 0;  // how far the search for the line end has got
};
