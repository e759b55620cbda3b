// The console setup menu: the text-mode editor of the settings, run on the terminal.
#pragma once

// Shows the main menu and lets the user change the account settings of run_settings item by item
// and save all eighteen keys to settings_path. Ends the process with status 0 when the user saves
// or quits, or when input ends; never returns.
[[noreturn]] void console_setup_menu();
