// Runs message-composition code over a real connection to a fake server and returns the bytes
// that reached it.
#pragma once

#include <functional>
#include <string>

// Fresh run settings with code page 932, as a run under LC_ALL=C starts.
void reset_run_settings();

// Connects run_settings.smtp_connection to a recording server, runs `write`, closes the connection
// and returns every byte the server received.
std::string wire_bytes(const std::function<void()>& write);
