// What the token functions give back: a token, or a failure with the one line that explains it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A token that could not be obtained (result 26 for a run).
struct OAuthFailure {
  // One line for standard error: the endpoint's error and error_description, or why the request or
  // the token command failed. Never holds a token or a secret.
  std::string reason_line;
  // The stored sign-in is unusable (invalid_grant, none stored): the user must sign in again.
  bool sign_in_again = false;
};

// The access token for SMTP AUTH. The holder wipes it when done (wipe_secret).
struct AccessToken {
  std::string value;
  std::int64_t expires_at = 0;  // epoch seconds; 0 when unknown (a token command's)
};

// The time source and the pause between device-code polls, replaceable so that tests need not
// wait for real.
struct OAuthClock {
  std::function<std::int64_t()> now;                // epoch seconds
  std::function<void(std::int64_t seconds)> sleep;  // pauses the calling thread
};

// The system clock and a real sleep.
OAuthClock system_oauth_clock();
