// What every grant shares: posting to the token endpoint, the client's secret, the failure line
// and recording granted tokens in the token file.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "oauth/oauth_outcome.h"
#include "oauth/oauth_settings.h"
#include "oauth/token_response.h"
#include "oauth/token_store.h"

// Each request to an endpoint may take this long in all.
inline constexpr std::int64_t oauth_request_timeout_s = 60;

// An endpoint error, or (error empty) the reason the request did not get an answer.
using TokenRequestResult = std::variant<GrantedTokens, EndpointError>;

// POSTs the fields to the endpoint and reads the answer as a token answer. Wipes the fields.
TokenRequestResult post_token_request(const std::string& url, FormFields fields);

// The client's secret in plain text (empty for a public client); the caller wipes it.
std::string oauth_client_secret(const OAuthSettings& settings);

// client_id, and client_secret when there is one.
void add_client_fields(FormFields& fields, const OAuthSettings& settings);

// The failure for an error of the endpoint at `url`. invalid_grant means the stored sign-in is no
// longer good: the line says to sign in again and sign_in_again is set.
OAuthFailure oauth_request_failure(const std::string& url, const EndpointError& error);

// A failure line of our own ("OAuth 2.0: " and the text).
OAuthFailure oauth_failure(const std::string& text, bool sign_in_again = false);

// The token file's record after a grant: what the tokens are for, the new access token with its
// absolute expiry, and the new refresh token when one came (else the one kept before).
StoredTokens record_granted(const StoredTokens& before, const GrantedTokens& granted,
                            const std::string& token_url, const OAuthSettings& settings,
                            const std::string& scope, const std::string& user, std::int64_t now);

// Overwrites the values of the fields and empties them.
void wipe_fields(FormFields& fields);
