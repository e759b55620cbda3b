// The one SMTP transaction of a run.
#pragma once

#include <cstddef>

#include "core/options.h"
#include "core/settings.h"
#include "core/staging.h"
#include "settings/password.h"

struct SessionInputs {
  const Settings& settings;
  const Options& options;
  const Staging& staging;
  const SecretText& access_token;  // for SMTP_AUTH 4 and 5; empty otherwise
};

// Connects (over TLS when smtp_ssl is 1, at once or by STARTTLS), identifies, authenticates,
// announces sender and recipients, sends the message and QUIT, and closes the connection. Returns
// only when the message was accepted; every failure unwinds with its code, the connection and its
// TLS objects released on the way. Returns the characters of the message that ISO-2022-JP could
// not carry (they went out as U+3013).
std::size_t smtp_session(const SessionInputs& inputs);
