// The OAuth 2.0 sign-in at the terminal, for the console setup menu.
#pragma once

#include "core/settings.h"

// Signs smtp_user in with the settings as they stand in the menu: prints the address and the code
// to enter (or the address to open and where to paste the browser's last address), waits, and
// prints how it ended. The tokens go to the file beside the settings file.
void console_oauth_sign_in(const Settings& settings);
