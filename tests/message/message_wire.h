// Runs message-composition code over a real connection to a fake server and returns the bytes
// that reached it.
#pragma once

#include <functional>
#include <string>

#include "net/connection.h"

// Code page 932, as a run under LC_ALL=C starts.
void use_code_page_932();

// Connects to a recording server, runs `write` on the connection (traced when `trace`), closes it
// and returns every byte the server received.
std::string wire_bytes(const std::function<void(Connection&)>& write, bool trace = false);
