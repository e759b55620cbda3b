#include "protocol/smtp_auth.h"

// Replaced by the three mechanisms when authentication lands.
void smtp_authenticate(Connection&) {}
