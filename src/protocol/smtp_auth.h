// SMTP AUTH with the mechanism chosen by smtp_auth.
#pragma once

#include "net/connection.h"

// 1 CRAM-MD5, 2 PLAIN, 3 LOGIN; any other value sends nothing. The password is decrypted at the
// point of use and never traced. A refusal ends the run with 11.
void smtp_authenticate(Connection& connection);
