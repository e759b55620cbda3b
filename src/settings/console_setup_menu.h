// The console setup menu: the text-mode editor of the settings, run on the terminal.
#pragma once

#include <functional>

#include "core/settings.h"

// Shows the main menu and lets the user change the account settings item by item and save every
// key of the settings table to settings_path. Returns when the user saves or quits, or when input
// ends. `show_option_help` prints the program's option help (main menu item 1); `sign_in` runs the
// OAuth 2.0 sign-in with the settings as they stand (settings menu item 18; none: no such item).
void console_setup_menu(Settings& settings, const std::function<void()>& show_option_help,
                        const std::function<void(const Settings&)>& sign_in = {});
