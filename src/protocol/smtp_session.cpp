#include "protocol/smtp_session.h"

#include "driver/result.h"

// Replaced by the SMTP session when delivery lands.
void smtp_session() { terminate_run(result_connect_failed); }
