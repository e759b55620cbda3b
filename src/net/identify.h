// Client identification: EHLO or HELO with the first name form the server accepts.
#pragma once

#include <string>

#include "net/connection.h"

// The computer's name as identify_client found it; kept for the run (the Message-Id uses it).
extern std::string local_host_name;

enum class EhloVerdict { accepted, rejected };

// Reads the reply to EHLO or HELO. A reply whose first byte is above '3' is rejected without
// touching reply_text or last_reply_code. A 250 reply without a final "250 " line is completed by
// up to 100 follow-up reads. Every close or read error ends the run with 10.
EhloVerdict read_ehlo_reply(Connection& connection);

// One further piece of an EHLO reply: accepted when it begins with "250" and holds "250 ". A piece
// that begins with '3' or above ends the run with 25: once the server has said 250, anything but
// more 250 lines means the dialogue is out of step.
EhloVerdict read_ehlo_followup(Connection& connection);

// Fills local_host_name (13 when the system has none) and offers, until one is accepted: EHLO and
// HELO with it, with the short host name and DNS domain, and with its dotted address. Returns
// whether or not any form was accepted.
void identify_client(Connection& connection);
