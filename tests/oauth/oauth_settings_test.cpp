/*
 * Checks how resolve_oauth_endpoints derives the token, device code and authorization URLs and the
 * scope from an OAuthSettings, how oauth_sign_in_kind chooses between device code and browser
 * sign-in, and how provider and grant names convert to and from text. Defaults depend on provider,
 * grant and tenant, and any URL or scope set explicitly wins over them.
 */
#include "oauth/oauth_settings.h"

#include <gtest/gtest.h>

namespace {

// An empty OAuthSettings means the microsoft provider with the organizations tenant and the
// signed-in user scope; the client_credentials grant swaps that scope for .default. The tenant is
// percent-encoded, so '/' and '?' cannot leave its path segment. Google has no device code URL and
// custom has no defaults at all.
TEST(OAuthSettings, ProviderDefaults) {
  const std::string ms = "https://login.microsoftonline.com/organizations/oauth2/v2.0/";
  struct Case {
    const char* name;
    OAuthSettings settings;
    OAuthEndpoints expected;
  } cases[] = {
      {"microsoft, signed-in user",
       {},
       {ms + "token", ms + "devicecode", ms + "authorize",
        "https://outlook.office.com/SMTP.Send offline_access"}},
      {"microsoft, app-only",
       {.grant = OAuthGrant::client_credentials, .tenant = "contoso.onmicrosoft.com"},
       {"https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token",
        "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/devicecode",
        "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/authorize",
        "https://outlook.office365.com/.default"}},
      {"microsoft, a tenant that tries to leave its path segment",
       {.tenant = "evil.example/x?y"},
       {"https://login.microsoftonline.com/evil.example%2Fx%3Fy/oauth2/v2.0/token",
        "https://login.microsoftonline.com/evil.example%2Fx%3Fy/oauth2/v2.0/devicecode",
        "https://login.microsoftonline.com/evil.example%2Fx%3Fy/oauth2/v2.0/authorize",
        "https://outlook.office.com/SMTP.Send offline_access"}},
      {"google",
       {.provider = OAuthProvider::google},
       {"https://oauth2.googleapis.com/token", "", "https://accounts.google.com/o/oauth2/v2/auth",
        "https://mail.google.com/"}},
      {"custom", {.provider = OAuthProvider::custom}, {"", "", "", ""}},
      {"overrides",
       {.provider = OAuthProvider::google,
        .scope = "s",
        .token_url = "https://127.0.0.1:1/t",
        .device_url = "https://127.0.0.1:1/d",
        .auth_url = "https://127.0.0.1:1/a"},
       {"https://127.0.0.1:1/t", "https://127.0.0.1:1/d", "https://127.0.0.1:1/a", "s"}},
  };
  for (const Case& c : cases) {
    OAuthEndpoints got = resolve_oauth_endpoints(c.settings);
    EXPECT_EQ(got.token_url, c.expected.token_url) << c.name;
    EXPECT_EQ(got.device_url, c.expected.device_url) << c.name;
    EXPECT_EQ(got.auth_url, c.expected.auth_url) << c.name;
    EXPECT_EQ(got.scope, c.expected.scope) << c.name;
  }
}

TEST(OAuthSettings, SignInKind) {
  // Device code is chosen where a device URL exists: by default for microsoft, and for custom only
  // when device_url is set; google, and custom with just auth_url, get the browser sign-in.
  EXPECT_EQ(oauth_sign_in_kind({}), OAuthSignIn::device_code);
  EXPECT_EQ(oauth_sign_in_kind({.provider = OAuthProvider::google}), OAuthSignIn::browser);
  EXPECT_EQ(oauth_sign_in_kind({.provider = OAuthProvider::custom, .device_url = "https://d"}),
            OAuthSignIn::device_code);
  EXPECT_EQ(oauth_sign_in_kind({.provider = OAuthProvider::custom, .auth_url = "https://a"}),
            OAuthSignIn::browser);
}

TEST(OAuthSettings, SettingTexts) {
  // Names match regardless of case; unknown names give nullopt rather than falling back to a
  // default.
  EXPECT_EQ(oauth_provider_from_text("Google"), OAuthProvider::google);
  EXPECT_EQ(oauth_provider_from_text("MICROSOFT"), OAuthProvider::microsoft);
  EXPECT_EQ(oauth_provider_from_text("yahoo"), std::nullopt);
  EXPECT_EQ(oauth_grant_from_text("client_credentials"), OAuthGrant::client_credentials);
  EXPECT_EQ(oauth_grant_from_text("Command"), OAuthGrant::command);
  EXPECT_EQ(oauth_grant_from_text("refresh"), std::nullopt);
  // Every grant's text parses back to the same grant, so oauth_grant_text and
  // oauth_grant_from_text stay in step.
  for (OAuthGrant grant :
       {OAuthGrant::client_credentials, OAuthGrant::refresh_token, OAuthGrant::command}) {
    EXPECT_EQ(oauth_grant_from_text(oauth_grant_text(grant)), grant);
  }
  EXPECT_EQ(oauth_provider_text(OAuthProvider::custom), "custom");
}

}  // namespace
