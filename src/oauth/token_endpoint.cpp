/*
 * Obtains the access token for a run. The command grant runs the configured shell command and
 * takes the first line it prints. The other grants load the token file and reuse a stored access
 * token of the same sign-in and scope that is not close to expiry. Failing that, they post a
 * client_credentials or refresh_token request to the token endpoint and save what it grants. The
 * endpoint and client id are checked before the file is read, and the file is written only after a
 * successful answer.
 */
#include "oauth/token_endpoint.h"

#include <optional>

#include "oauth/token_request.h"
#include "platform/shell_command.h"
#include "settings/password.h"

namespace {

constexpr std::size_t command_output_limit = 64 * 1024;

// run.status is a signal number for killed_by_signal and an exit status for exited.
std::string command_failure_text(const ShellCommandResult& run) {
  using Outcome = ShellCommandResult::Outcome;
  switch (run.outcome) {
    case Outcome::not_started:
      return "the token command could not be started";
    case Outcome::timed_out:
      return "the token command did not finish within " + std::to_string(token_command_timeout_s) +
             " seconds";
    case Outcome::killed_by_signal:
      return "the token command was ended by signal " + std::to_string(run.status);
    case Outcome::exited:
      break;
  }
  return "the token command ended with status " + std::to_string(run.status);
}

std::variant<AccessToken, OAuthFailure> token_from_command(const OAuthSettings& settings) {
  if (settings.token_command.empty()) return oauth_failure("OAUTH2_TOKEN_COMMAND is not set");
  ShellCommandResult run = run_shell_command(settings.token_command, token_command_timeout_s * 1000,
                                             command_output_limit);
  bool succeeded = run.outcome == ShellCommandResult::Outcome::exited && run.status == 0;
  // Only the first line counts; with no newline, find gives npos and the whole output is taken.
  // Example: abc\r\nmore gives abc\r, which is trimmed to abc below. The full output is wiped
  // before the checks, on every path.
  std::string token = succeeded ? run.output.substr(0, run.output.find('\n')) : std::string();
  wipe_secret(run.output);
  if (!token.empty() && token.back() == '\r') token.pop_back();
  // A failed command is reported even when it printed something.
  if (!succeeded) return oauth_failure(command_failure_text(run));
  if (token.empty()) return oauth_failure("the token command printed no token");
  // 0 because a command's token has no known expiry.
  return AccessToken{std::move(token), 0};
}

// Scope is left out, so a changed scope still counts as the same sign-in and its refresh token is
// used. reusable_token compares the scope on its own.
bool same_sign_in(const StoredTokens& stored, const std::string& token_url,
                  const OAuthSettings& settings, const std::string& user) {
  return stored.token_url == token_url && stored.client_id == settings.client_id &&
         stored.user == user;
}

std::optional<AccessToken> reusable_token(const std::optional<StoredTokens>& stored,
                                          const std::string& token_url, const std::string& scope,
                                          const OAuthSettings& settings, const std::string& user,
                                          std::int64_t now) {
  // A stored token is reused only while now < expires_at - access_token_margin_s, so it is not
  // sent just before it expires. An empty token, another sign-in or another scope means a new
  // request.
  if (!stored || !same_sign_in(*stored, token_url, settings, user) || stored->scope != scope ||
      stored->access_token.empty() || now >= stored->expires_at - access_token_margin_s) {
    return std::nullopt;
  }
  return AccessToken{stored->access_token, stored->expires_at};
}

// The grant's request, or a failure when the grant cannot be asked for.
std::variant<FormFields, OAuthFailure> grant_request(const OAuthSettings& settings,
                                                     const std::optional<StoredTokens>& stored,
                                                     const std::string& token_url,
                                                     const std::string& scope,
                                                     const std::string& user) {
  FormFields fields;
  // The command grant never gets here, so the else branch serves refresh_token alone.
  if (settings.grant == OAuthGrant::client_credentials) {
    if (settings.client_secret.empty()) return oauth_failure("OAUTH2_CLIENT_SECRET is not set");
    fields.emplace_back("grant_type", "client_credentials");
  } else {
    // Covers a missing stored record, a record of another user, client or endpoint, and a record
    // without a refresh token.
    if (!stored || !same_sign_in(*stored, token_url, settings, user) ||
        stored->refresh_token.empty()) {
      return oauth_failure(
          "no sign-in is stored for " + user + " with this client (sign in from the setup menu)",
          true);
    }
    fields.emplace_back("grant_type", "refresh_token");
    fields.emplace_back("refresh_token", stored->refresh_token);
  }
  add_client_fields(fields, settings);
  // An empty scope, possible for a custom provider, is left out of the request.
  if (!scope.empty()) fields.emplace_back("scope", scope);
  return fields;
}

}  // namespace

std::variant<AccessToken, OAuthFailure> obtain_access_token(const OAuthSettings& settings,
                                                            const std::string& token_file,
                                                            const std::string& user,
                                                            const OAuthClock& clock) {
  if (settings.grant == OAuthGrant::command) return token_from_command(settings);
  OAuthEndpoints endpoints = resolve_oauth_endpoints(settings);
  if (endpoints.token_url.empty()) return oauth_failure("OAUTH2_TOKEN_URL is not set");
  if (settings.client_id.empty()) return oauth_failure("OAUTH2_CLIENT_ID is not set");
  std::optional<StoredTokens> stored = load_tokens(token_file);
  // Read once, for both the reuse check and the record saved below.
  std::int64_t now = clock.now();
  if (std::optional<AccessToken> reuse =
          reusable_token(stored, endpoints.token_url, endpoints.scope, settings, user, now)) {
    return *reuse;
  }
  auto request = grant_request(settings, stored, endpoints.token_url, endpoints.scope, user);
  if (OAuthFailure* failure = std::get_if<OAuthFailure>(&request)) return *failure;
  TokenRequestResult answer =
      post_token_request(endpoints.token_url, std::move(std::get<FormFields>(request)));
  if (const EndpointError* error = std::get_if<EndpointError>(&answer)) {
    return oauth_request_failure(endpoints.token_url, *error);
  }
  const GrantedTokens& granted = std::get<GrantedTokens>(answer);
  // Tokens of another sign-in are not carried over into this one's record.
  StoredTokens before;
  // Otherwise the record starts empty, and only this answer and these settings are kept.
  if (stored && same_sign_in(*stored, endpoints.token_url, settings, user)) before = *stored;
  StoredTokens after =
      record_granted(before, granted, endpoints.token_url, settings, endpoints.scope, user, now);
  save_tokens(token_file, after);
  return AccessToken{granted.access_token, after.expires_at};
}
