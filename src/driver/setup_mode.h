// What the program does when it is started without arguments.
#pragma once

// Shows the setup dialog (or the console setup menu) and ends the process with status 0.
[[noreturn]] void run_setup_mode();
