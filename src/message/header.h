// The message header, written right after DATA is accepted.
#pragma once

// Builds the header lines in their fixed order and sends them, then the empty line that ends the
// header. Rewrites run_settings.subject with its converted and encoded form.
void send_message_header();
