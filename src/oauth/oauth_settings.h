// The [OAUTH2] settings of a run and the endpoints and scope they come to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/settings.h"
#include "oauth/oauth_outcome.h"

enum class OAuthProvider { microsoft, google, custom };
enum class OAuthGrant { client_credentials, refresh_token, command };

struct OAuthSettings {
  OAuthProvider provider = OAuthProvider::microsoft;
  OAuthGrant grant = OAuthGrant::refresh_token;
  std::string tenant = "organizations";
  std::string client_id;
  std::string client_secret;  // stored form (password_encrypt); empty for a public client
  std::string scope;          // empty: the provider's
  std::string token_url;      // these three: empty for the provider's
  std::string device_url;
  std::string auth_url;
  std::string token_command;  // the command grant's command line, run through /bin/sh
};

// The [OAUTH2] texts of the settings file; an unknown provider or grant is a failure that names it.
std::variant<OAuthSettings, OAuthFailure> oauth_settings_of(const Settings& settings);

// What a request goes to: the settings' overrides, else the provider's defaults. An endpoint the
// provider does not have (every one of a custom provider, Google's device endpoint) stays empty.
struct OAuthEndpoints {
  std::string token_url;
  std::string device_url;
  std::string auth_url;
  std::string scope;
};

OAuthEndpoints resolve_oauth_endpoints(const OAuthSettings& settings);

// How a first refresh token is obtained: the device authorization grant, or a browser sign-in with
// a loopback redirect (Google, whose device grant does not allow mail scopes, and a custom provider
// that has an authorization endpoint but no device endpoint).
enum class OAuthSignIn { device_code, browser };
OAuthSignIn oauth_sign_in_kind(const OAuthSettings& settings);

// The setting texts, compared without regard to case; none for an unknown text.
std::optional<OAuthProvider> oauth_provider_from_text(std::string_view text);
std::optional<OAuthGrant> oauth_grant_from_text(std::string_view text);
std::string_view oauth_provider_text(OAuthProvider provider);
std::string_view oauth_grant_text(OAuthGrant grant);
