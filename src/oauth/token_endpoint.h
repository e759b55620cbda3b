// The access token for a run, by the grant the settings name.
#pragma once

#include <string>
#include <variant>

#include "oauth/oauth_outcome.h"
#include "oauth/oauth_settings.h"

// A stored access token is used until this many seconds before it expires, so that a loop of sends
// does not ask the endpoint each time and a token never runs out during a session.
inline constexpr std::int64_t access_token_margin_s = 60;

// The token command may run this long before it is killed.
inline constexpr std::int64_t token_command_timeout_s = 60;

// The access token to send as `user`.
// - refresh_token: the token file's access token while it is valid for the same endpoint, client,
//   user and scope, else a new one from the stored refresh token (a rotated refresh token is
//   stored). No stored sign-in for this endpoint, client and user is a failure with
//   sign_in_again set, as is invalid_grant.
// - client_credentials: the token file's access token as above, else a new one for the client's id
//   and secret.
// - command: the first line of the token command's output; a command that fails, times out or
//   prints nothing is a failure. Nothing is stored.
// The token file (token_file_path of the settings file) is written with mode 0600 after every new
// token; a file that cannot be written only costs the reuse.
std::variant<AccessToken, OAuthFailure> obtain_access_token(const OAuthSettings& settings,
                                                            const std::string& token_file,
                                                            const std::string& user,
                                                            const OAuthClock& clock);
