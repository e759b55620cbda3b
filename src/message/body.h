// The body and the attachment parts, written inside DATA after the header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/options.h"
#include "core/staging.h"
#include "net/connection.h"

struct BodyInputs {
  const Options& options;
  const Staging& staging;
  std::uint32_t start_tick;  // the session's, for the progress lines of info mode
};

// Sends the first part's header (multipart messages), the header progress line in info mode, then
// the body from -T or -F, converted and encoded for the run's mode and dot-stuffed on the wire.
// 7bit and 8bit lines longer than the wire allows are cut at characters. Fails with 2 when the body
// file cannot be opened or fails part-way. Returns the characters that ISO-2022-JP could not carry.
std::size_t send_message_body(Connection& connection, const BodyInputs& inputs);

// Sends one part per staged attachment and the closing boundary. Fails with 2 (after
// "not found %s\r\n") when a staging file cannot be opened, and with 2 when one fails part-way.
void send_attachment_parts(Connection& connection, const BodyInputs& inputs);
