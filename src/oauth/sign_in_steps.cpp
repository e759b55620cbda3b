/*
 * Steps shared by both sign-ins: finding a required setting that is missing, and saving the
 * granted tokens as the token file's only record.
 */
#include "oauth/sign_in_steps.h"

std::optional<OAuthFailure> missing_setting(const OAuthSettings& settings,
                                            const OAuthEndpoints& endpoints, bool device) {
  // Only the first missing setting is reported: the token endpoint, then the device or
  // authorization endpoint according to device, then the client id.
  if (endpoints.token_url.empty()) return oauth_failure("OAUTH2_TOKEN_URL is not set");
  if (device && endpoints.device_url.empty()) return oauth_failure("OAUTH2_DEVICE_URL is not set");
  if (!device && endpoints.auth_url.empty()) return oauth_failure("OAUTH2_AUTH_URL is not set");
  if (settings.client_id.empty()) return oauth_failure("OAUTH2_CLIENT_ID is not set");
  return std::nullopt;
}

std::optional<OAuthFailure> store_sign_in(const GrantedTokens& granted,
                                          const OAuthEndpoints& endpoints,
                                          const OAuthSettings& settings,
                                          const std::string& token_file, const std::string& user,
                                          SignInInterface& ui, std::int64_t now) {
  // Checked before anything is written, so a sign-in without offline access leaves the file as it
  // was.
  if (granted.refresh_token.empty()) {
    return oauth_failure("the endpoint gave no refresh token (offline access was not granted)");
  }
  // Starts from an empty record, so nothing of an earlier sign-in survives.
  StoredTokens tokens = record_granted(StoredTokens{}, granted, endpoints.token_url, settings,
                                       endpoints.scope, user, now);
  if (!save_tokens(token_file, tokens)) return oauth_failure("cannot write " + token_file);
  ui.show_message("Signed in as " + user + "; the tokens are stored in " + token_file + ".");
  return std::nullopt;
}
