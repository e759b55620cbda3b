/*
 * Connects the settings to the OAuth code. Both entry points first turn the settings into OAuth
 * settings. They then either fetch an access token for a send or run the interactive sign-in,
 * using the token file beside the settings file.
 */
#include "driver/oauth_access.h"

#include <variant>

#include "core/failure.h"
#include "oauth/token_endpoint.h"
#include "oauth/token_store.h"
#include "platform/codepage.h"

namespace {

bool uses_oauth(const Settings& settings) {
  return settings.smtp_auth == 4 || settings.smtp_auth == 5;
}

// Never returns, so callers can take the success alternative of a variant right after checking for
// the failure one.
[[noreturn]] void fail_without_token(const OAuthFailure& failure) {
  fail_with_detail(ResultCode::oauth_token_unavailable, output_text(failure.reason_line));
}

}  // namespace

SecretText run_access_token(const Settings& settings) {
  // Other methods need no token, and the OAuth settings are not even read for them.
  if (!uses_oauth(settings)) return SecretText();
  std::variant<OAuthSettings, OAuthFailure> oauth = oauth_settings_of(settings);
  if (auto* failure = std::get_if<OAuthFailure>(&oauth)) fail_without_token(*failure);
  std::variant<AccessToken, OAuthFailure> token =
      obtain_access_token(std::get<OAuthSettings>(oauth), token_file_path(settings.settings_path),
                          settings.smtp_user, system_oauth_clock());
  if (auto* failure = std::get_if<OAuthFailure>(&token)) fail_without_token(*failure);
  std::string& value = std::get<AccessToken>(token).value;
  SecretText secret(std::move(value));
  wipe_secret(value);  // a short token stays in the moved-from string's own bytes
  return secret;
}

std::optional<OAuthFailure> oauth_sign_in(const Settings& settings, SignInInterface& ui) {
  std::variant<OAuthSettings, OAuthFailure> oauth = oauth_settings_of(settings);
  if (auto* failure = std::get_if<OAuthFailure>(&oauth)) return *failure;
  return sign_in(std::get<OAuthSettings>(oauth), token_file_path(settings.settings_path),
                 settings.smtp_user, ui, system_oauth_clock());
}
