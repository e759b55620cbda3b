// What the program does when it is started without arguments.
#pragma once

#include "core/options.h"
#include "core/settings.h"

// Shows the setup dialog or, without a display, the console setup menu for the settings file;
// returns the exit status (0) once the menu ends.
int run_setup_mode(Settings& settings, const Options& options);
