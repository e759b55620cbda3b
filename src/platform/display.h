// Whether a window can be shown: the display the environment names must answer, not just be named.
#pragma once

#include <string>

// True when DISPLAY or WAYLAND_DISPLAY names a display server that accepts a connection now. An X
// display on another host (a forwarded one over ssh) gets a short time limit, so a stale one
// costs a moment, not a hang.
bool graphical_display_reachable();

// The X display's server as a socket to try: a local socket path (empty host or "unix") or a TCP
// host and port (6000 plus the display number). None when the text is no display name.
struct XDisplayServer {
  std::string socket_path;  // set for a local display
  std::string host;         // set for a display over TCP
  int port = 0;
};
bool parse_x_display(const std::string& display, XDisplayServer& server);
