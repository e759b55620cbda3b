// The one SMTP transaction of a run.
#pragma once

// Connects, identifies, authenticates, announces sender and recipients, sends the message and
// QUIT, and closes the socket. Returns only when the message was accepted; every failure ends the
// run through terminate_run.
void smtp_session();
