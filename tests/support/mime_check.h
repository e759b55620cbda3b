// An independent reading of a delivered message: Python's email package (tests/support/
// mime_check.py) parses it the way a mail reader would.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ParsedMessage {
  std::string body;  // the text body, UTF-8, line ends as LF
  std::vector<std::pair<std::string, std::string>> attachments;  // file name (UTF-8), bytes
  std::vector<std::string> defects;                              // what the parser found wrong
  // From, To, Cc and Reply-To as a reader shows them: field, display name (UTF-8), address.
  std::vector<std::vector<std::string>> addresses;
};

// The message inside a transcript: the bytes after "DATA\r\n" up to the end-of-data line, with
// the dot-stuffing undone.
std::string message_in_transcript(const std::string& transcript);

// Parses the message with Python; fails the current test when Python cannot be run.
ParsedMessage parse_with_python(const std::string& message);
