/*
 * Recovers a message from an SMTP transcript and has Python's email parser read it.
 * message_in_transcript cuts out the DATA section and undoes dot-stuffing. parse_with_python
 * writes the message to a temporary file, runs the checker script on it, and turns the script's
 * output lines, whose fields are hex-coded, back into a ParsedMessage.
 */
#include "support/mime_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/temp_dir.h"

namespace {

std::string from_hex(const std::string& hex) {
  std::string bytes;
  // Two hex digits make one byte; a trailing odd digit is dropped.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

std::string message_in_transcript(const std::string& transcript) {
  std::size_t start = transcript.find("\r\nDATA\r\n");
  std::size_t end = transcript.rfind("\r\n.\r\n");
  if (start == std::string::npos || end == std::string::npos || end < start) return {};
  // The cut keeps the CR LF that ends the last line of content and drops the end-of-data dot line.
  std::string stuffed = transcript.substr(start + 8, end + 2 - (start + 8));
  std::string message;
  bool line_start = true;
  for (std::size_t at = 0; at < stuffed.size(); ++at) {
    // A dot that opens a line was added by stuffing, so it is skipped: "..x\r\n" gives ".x\r\n".
    if (line_start && stuffed[at] == '.') ++at;
    if (at == stuffed.size()) break;
    message.push_back(stuffed[at]);
    line_start = stuffed[at] == '\n' && at > 0 && stuffed[at - 1] == '\r';
  }
  return message;
}

ParsedMessage parse_with_python(const std::string& message) {
  TempDir dir;
  std::string path = dir.write_file("message.eml", message);
  std::string command = "/usr/bin/python3 " ORVEL_SOURCE_DIR "/tests/support/mime_check.py " + path;
  ParsedMessage parsed;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return parsed;
  }
  std::string output;
  char block[65536];
  while (std::size_t n = std::fread(block, 1, sizeof block, pipe)) output.append(block, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string kind, first, second, third;
    fields >> kind >> first >> second >> third;
    // Each output line is a kind followed by up to three fields. A line of any other kind counts
    // as a defect named by its first field.
    if (kind == "address") {
      parsed.addresses.push_back({first, from_hex(second), from_hex(third)});
    } else if (kind == "body") {
      parsed.body = from_hex(first);
    } else if (kind == "attachment") {
      parsed.attachments.emplace_back(from_hex(first), from_hex(second));
    } else {
      parsed.defects.push_back(first);
    }
  }
  return parsed;
}
