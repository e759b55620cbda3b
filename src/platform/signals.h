// Staged files must not outlive a run that is interrupted: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// delete them before the process ends with the signal's usual effect.
#pragma once

#include <string>

// Installs the handler for the four signals (one the caller ignores stays ignored); later calls
// do nothing.
void install_staged_file_cleanup();

// Between these two calls the four signals wait, so that creating a file and recording it are one
// step as far as the handler can tell. Not nested.
void hold_termination_signals();
void release_termination_signals();

// Records a file for the handler to delete; false when memory runs out. Call while the signals are
// held.
bool add_staged_file_for_cleanup(const std::string& path);

// Empties the record; the files themselves are left alone. Call while the signals are held.
void forget_staged_files_for_cleanup();
