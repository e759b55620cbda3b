/*
 * Turns the [OAUTH2] setting texts into OAuthSettings, and those into the endpoints and scope a
 * request uses. Provider and grant names sit in two tables that are read in both directions and
 * matched without regard to case. resolve_oauth_endpoints takes each non-empty setting over the
 * provider's default; the custom provider has no defaults, so its endpoints are only what the
 * settings give. oauth_sign_in_kind chooses between the browser and device-code sign-ins from the
 * provider and its endpoint settings.
 */
#include "oauth/oauth_settings.h"

#include <array>
#include <utility>

#include "oauth/url_text.h"

namespace {

// Asked for by user sign-ins; offline_access is what lets the endpoint hand out a refresh token.
constexpr std::string_view microsoft_user_scope =
    "https://outlook.office.com/SMTP.Send offline_access";
// Used only for the client_credentials grant, where no user signs in.
constexpr std::string_view microsoft_app_scope = "https://outlook.office365.com/.default";
constexpr std::string_view google_scope = "https://mail.google.com/";

// Read by the lookups in both directions: an enum value without an entry here turns into an empty
// text.
constexpr std::array<std::pair<std::string_view, OAuthProvider>, 3> provider_names = {{
    {"microsoft", OAuthProvider::microsoft},
    {"google", OAuthProvider::google},
    {"custom", OAuthProvider::custom},
}};

constexpr std::array<std::pair<std::string_view, OAuthGrant>, 3> grant_names = {{
    {"client_credentials", OAuthGrant::client_credentials},
    {"refresh_token", OAuthGrant::refresh_token},
    {"command", OAuthGrant::command},
}};

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // ASCII only: adding 32 maps 'A'..'Z' to 'a'..'z', so Google matches google whatever the
    // locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

OAuthEndpoints provider_defaults(const OAuthSettings& settings) {
  switch (settings.provider) {
    case OAuthProvider::microsoft: {
      // The tenant is a path segment: a stray "/" or "?" in it must not change the address.
      std::string base =
          "https://login.microsoftonline.com/" +
          percent_encode(settings.tenant.empty() ? "organizations" : settings.tenant) +
          "/oauth2/v2.0/";
      bool app_only = settings.grant == OAuthGrant::client_credentials;
      return {base + "token", base + "devicecode", base + "authorize",
              std::string(app_only ? microsoft_app_scope : microsoft_user_scope)};
    }
    case OAuthProvider::google:
      // There is no device endpoint, so a device-code sign-in for Google would have nothing to
      // call.
      return {"https://oauth2.googleapis.com/token", "",
              "https://accounts.google.com/o/oauth2/v2/auth", std::string(google_scope)};
    case OAuthProvider::custom:
      break;
  }
  return {};
}

// Returns a reference to one of its arguments. resolve_oauth_endpoints copies it into a string at
// once, while defaults is still alive.
const std::string& override_or(const std::string& setting, const std::string& fallback) {
  return setting.empty() ? fallback : setting;
}

}  // namespace

OAuthEndpoints resolve_oauth_endpoints(const OAuthSettings& settings) {
  OAuthEndpoints defaults = provider_defaults(settings);
  return {override_or(settings.token_url, defaults.token_url),
          override_or(settings.device_url, defaults.device_url),
          override_or(settings.auth_url, defaults.auth_url),
          override_or(settings.scope, defaults.scope)};
}

// Microsoft always gets the device grant and Google always the browser. A custom provider gets the
// browser only with an authorization endpoint and no device endpoint; a custom provider with both
// set uses the device grant.
OAuthSignIn oauth_sign_in_kind(const OAuthSettings& settings) {
  if (settings.provider == OAuthProvider::google) return OAuthSignIn::browser;
  if (settings.provider == OAuthProvider::custom && settings.device_url.empty() &&
      !settings.auth_url.empty()) {
    return OAuthSignIn::browser;
  }
  return OAuthSignIn::device_code;
}

std::optional<OAuthProvider> oauth_provider_from_text(std::string_view text) {
  for (const auto& [name, provider] : provider_names) {
    if (same_text_ignoring_case(text, name)) return provider;
  }
  return std::nullopt;
}

std::optional<OAuthGrant> oauth_grant_from_text(std::string_view text) {
  for (const auto& [name, grant] : grant_names) {
    if (same_text_ignoring_case(text, name)) return grant;
  }
  return std::nullopt;
}

std::string_view oauth_provider_text(OAuthProvider provider) {
  for (const auto& [name, value] : provider_names) {
    if (value == provider) return name;
  }
  return {};
}

std::string_view oauth_grant_text(OAuthGrant grant) {
  for (const auto& [name, value] : grant_names) {
    if (value == grant) return name;
  }
  return {};
}

// The provider is checked before the grant, so only the first unknown text is reported. The other
// fields are copied as they are.
std::variant<OAuthSettings, OAuthFailure> oauth_settings_of(const Settings& settings) {
  std::optional<OAuthProvider> provider = oauth_provider_from_text(settings.oauth2_provider);
  if (!provider) {
    return OAuthFailure{"OAuth 2.0: OAUTH2_PROVIDER must be microsoft, google or custom"};
  }
  std::optional<OAuthGrant> grant = oauth_grant_from_text(settings.oauth2_grant);
  if (!grant) {
    return OAuthFailure{
        "OAuth 2.0: OAUTH2_GRANT must be refresh_token, client_credentials or command"};
  }
  OAuthSettings oauth;
  oauth.provider = *provider;
  oauth.grant = *grant;
  oauth.tenant = settings.oauth2_tenant;
  oauth.client_id = settings.oauth2_client_id;
  oauth.client_secret = settings.oauth2_client_secret;
  oauth.scope = settings.oauth2_scope;
  oauth.token_url = settings.oauth2_token_url;
  oauth.device_url = settings.oauth2_device_url;
  oauth.auth_url = settings.oauth2_auth_url;
  oauth.token_command = settings.oauth2_token_command;
  return oauth;
}
