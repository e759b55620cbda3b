// Signing in once to get the refresh token that later runs use: the device authorization grant
// (RFC 8628) or the authorization code grant with PKCE and a loopback redirect (RFC 7636,
// RFC 8252). The console menu and the setup dialog drive both through SignInInterface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "oauth/oauth_outcome.h"
#include "oauth/oauth_settings.h"

// What a sign-in shows to the user and asks of them. Called on the thread that runs the sign-in.
class SignInInterface {
 public:
  virtual ~SignInInterface() = default;
  // Device grant: the address to open on any device and the code to enter there. `message` is the
  // endpoint's own instructions (printable, may be empty).
  virtual void show_device_code(const std::string& verification_uri, const std::string& user_code,
                                const std::string& message) = 0;
  // Browser sign-in: the address to open. When the browser runs on another machine, the user
  // pastes the address the browser was finally sent to (it starts with http://127.0.0.1).
  virtual void show_authorization_address(const std::string& address) = 0;
  // Progress and notes, one line each.
  virtual void show_message(const std::string& text) = 0;
  // A line the user pasted, waiting at most wait_ms for one; none when nothing came.
  virtual std::optional<std::string> pasted_line(std::int64_t wait_ms) = 0;
  // Whether the user gave up; asked between the steps of a wait.
  virtual bool cancelled() { return false; }
};

// How long a browser sign-in waits for the redirect.
inline constexpr std::int64_t browser_sign_in_timeout_s = 600;

// The device authorization grant: asks the device endpoint for a code, shows it, and polls the
// token endpoint at the interval it asks for (5 s more after each slow_down) until the user has
// signed in, declined, or the code expired. On success the refresh token (and the access token) are
// stored in token_file for `user`; none is returned. An answer without a refresh token is a
// failure, since later runs could not get a token.
std::optional<OAuthFailure> sign_in_with_device_code(const OAuthSettings& settings,
                                                     const std::string& token_file,
                                                     const std::string& user, SignInInterface& ui,
                                                     const OAuthClock& clock);

// The authorization code grant: shows the authorization address (S256 code challenge, a random
// state, redirect to http://127.0.0.1 at a port the system chose; for Google also
// access_type=offline and prompt=consent), then takes the redirect from the browser or a pasted
// address, whichever comes first. A redirect whose state differs is ignored. The code is
// exchanged with the verifier and the tokens stored as for the device grant.
std::optional<OAuthFailure> sign_in_with_browser(const OAuthSettings& settings,
                                                 const std::string& token_file,
                                                 const std::string& user, SignInInterface& ui,
                                                 const OAuthClock& clock);

// The sign-in the settings call for (oauth_sign_in_kind).
std::optional<OAuthFailure> sign_in(const OAuthSettings& settings, const std::string& token_file,
                                    const std::string& user, SignInInterface& ui,
                                    const OAuthClock& clock);
