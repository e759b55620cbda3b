// TCP sockets (IPv4), host names and the local network identity.
#pragma once

void socket_close(int socket);
