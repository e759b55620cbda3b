/*
 * Buffers the bytes fed in and cuts one CR LF-ended status line at a time from their front;
 * searched_ keeps each take() from rescanning bytes already searched.
 */
#include "net/pop3_status.h"

void Pop3StatusReader::feed(std::string_view bytes) {
  held_.append(bytes);
}

std::optional<Pop3Status> Pop3StatusReader::take() {
  std::size_t end = held_.find("\r\n", searched_);
  std::size_t length = end == std::string::npos ? held_.size() : end + 2;
  bool too_long = length > max_pop3_status_bytes;
  if (end == std::string::npos && !too_long) {
    // A CR at the very end may be completed by the next piece.
    searched_ = held_.empty() ? 0 : held_.size() - 1;
    return std::nullopt;
  }
  // Example: 70000 bytes without CR LF give a 65536-byte line with ok false, and the other 4464
  // bytes stay held.
  if (too_long) length = max_pop3_status_bytes;
  Pop3Status status;
  status.line = held_.substr(0, length);
  status.ok = !too_long && status.line.starts_with("+OK");
  held_.erase(0, length);
  searched_ = 0;
  return status;
}
