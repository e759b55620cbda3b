#include "platform/sockets.h"

#include <unistd.h>

void socket_close(int socket) {
  close(socket);
}
