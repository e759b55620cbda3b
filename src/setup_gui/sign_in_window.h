// The OAuth 2.0 sign-in started from the setup dialog's button.
#pragma once

#include <QWidget>
#include <optional>

#include "core/settings.h"
#include "oauth/oauth_outcome.h"

// Signs smtp_user in with the [OAUTH2] settings in a modal window. The sign-in runs on a thread of
// its own, since it waits for minutes on the user and the endpoint; the window shows the address
// and code, takes a pasted address and lets the user cancel (the window stays until the sign-in
// has noticed). Returns the failure, or none once the tokens are stored.
std::optional<OAuthFailure> run_sign_in_window(QWidget* parent, const Settings& settings);
