// Reading the JSON answers of OAuth 2.0 endpoints: token answers and errors (RFC 6749 5.1, 5.2)
// and device authorization answers (RFC 8628 3.2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "oauth/http_client.h"

struct GrantedTokens {
  std::string access_token;
  std::string refresh_token;    // empty when the endpoint sent none
  std::int64_t expires_in = 0;  // seconds; 0 when the endpoint did not say
  std::string scope;            // as granted, when the endpoint said

  GrantedTokens() = default;
  GrantedTokens(const GrantedTokens&) = default;
  GrantedTokens& operator=(const GrantedTokens&) = default;
  ~GrantedTokens();
};

// An error answer, or an answer that could not be used.
struct EndpointError {
  std::string error;        // the endpoint's code ("invalid_grant"), or one of ours
  std::string description;  // error_description, or why the answer was not usable
};

// A 200 answer with a JSON object that holds access_token (and token_type Bearer when it names
// one) gives the tokens; an answer with a JSON "error" gives that error whatever its status;
// anything else is an EndpointError "invalid_response" that names the status, never the body.
std::variant<GrantedTokens, EndpointError> read_token_answer(const HttpResponse& answer);

struct DeviceAuthorization {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;  // verification_url is taken too, as some endpoints send it
  std::string message;           // the endpoint's own instructions, empty when none
  std::int64_t expires_in = 0;
  std::int64_t interval = 5;  // RFC 8628: 5 seconds when the endpoint does not say
};

// device_code, user_code, verification_uri and expires_in are required.
std::variant<DeviceAuthorization, EndpointError> read_device_answer(const HttpResponse& answer);

// A text from the network made fit for a terminal: control characters become blanks, and it is cut
// at `limit` bytes (never inside a UTF-8 sequence).
std::string printable_text(std::string_view text, std::size_t limit);

// "error: description" (or the error alone) as one printable line of at most 300 bytes.
std::string endpoint_error_text(const EndpointError& error);
