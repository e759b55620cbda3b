// OAuth 2.0 for the run and for the setup menus: the access token a send needs, and the sign-in
// that stores the first refresh token. The tokens live in the file beside the settings file.
#pragma once

#include <optional>

#include "core/settings.h"
#include "oauth/sign_in.h"
#include "settings/password.h"

// The access token for SMTP_AUTH 4 and 5 as smtp_user; empty for any other method. A token that
// cannot be had fails with 26, the reason as the failure's one line for standard error.
SecretText run_access_token(const Settings& settings);

// Signs smtp_user in with the [OAUTH2] settings, talking to the user through `ui`; the failure,
// or none once the tokens are stored.
std::optional<OAuthFailure> oauth_sign_in(const Settings& settings, SignInInterface& ui);
