// The body and the attachment parts, written inside DATA after the header.
#pragma once

// Sends the first part's header (multipart messages), the header progress line in info mode, then
// the body from -T or -F, converted and encoded for the run's mode and dot-stuffed on the wire.
// Ends the run with 2 when the body file cannot be opened, 14 when memory runs out.
void send_message_body();

// Sends one part per staged attachment and the closing boundary. Ends the run with 2 (after
// "not found %s\r\n") when a staging file cannot be opened, and with 2 when one fails part-way.
void send_attachment_parts();
