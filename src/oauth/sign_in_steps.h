// Steps that both sign-ins take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "oauth/sign_in.h"
#include "oauth/token_request.h"

// A setting without which the sign-in cannot start (the device or the authorization endpoint, the
// token endpoint, the client id), or none.
std::optional<OAuthFailure> missing_setting(const OAuthSettings& settings,
                                            const OAuthEndpoints& endpoints, bool device);

// Stores a sign-in's tokens as the only ones of the token file and tells the user. An answer
// without a refresh token, or a file that cannot be written, is a failure.
std::optional<OAuthFailure> store_sign_in(const GrantedTokens& granted,
                                          const OAuthEndpoints& endpoints,
                                          const OAuthSettings& settings,
                                          const std::string& token_file, const std::string& user,
                                          SignInInterface& ui, std::int64_t now);
