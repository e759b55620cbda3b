// SMTP AUTH with the mechanism the settings choose.
#pragma once

#include "core/settings.h"
#include "net/connection.h"

// smtp_auth 1 CRAM-MD5, 2 PLAIN, 3 LOGIN with smtp_user and smtp_password; any other value sends
// nothing. The password is decrypted at the point of use and never traced. A refusal fails with 11.
void smtp_authenticate(Connection& connection, const Settings& settings);
