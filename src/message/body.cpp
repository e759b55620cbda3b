#include "message/body.h"

// Replaced by the four body modes and the attachment parts when they land.
void send_message_body() {}
void send_attachment_parts() {}
