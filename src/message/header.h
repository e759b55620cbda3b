// The message header, written right after DATA is accepted.
#pragma once

#include <cstdint>
#include <string>

#include "core/options.h"
#include "core/staging.h"
#include "message/envelope.h"
#include "net/connection.h"
#include "platform/clock.h"

// What the SMTP session has learnt by the time the message is written.
struct SessionFacts {
  std::string local_host_name;   // the computer's name, for a generated Message-Id
  CalendarTime session_time{};   // when the session began, for the Date line
  std::uint32_t start_tick = 0;  // taken just before client identification, for progress lines
};

struct HeaderInputs {
  const Options& options;
  const Staging& staging;
  const MessageEnvelope& envelope;
  const SessionFacts& session;
  // Grows by the characters of the header that ISO-2022-JP could not carry.
  std::size_t& replaced_characters;
};

// The header lines in their fixed order, the subject converted, encoded and folded so that no
// line passes 998 octets, without the empty line that ends the header.
std::string message_header_text(const HeaderInputs& inputs);

// Sends the header lines, then the empty line that ends the header.
void send_message_header(Connection& connection, const HeaderInputs& inputs);
