// Client identification: EHLO or HELO with the first name form the server accepts.
#pragma once

#include <string>

#include "net/connection.h"

enum class EhloVerdict { accepted, rejected };

// Reads the reply to EHLO or HELO. A reply whose first byte is above '3' is rejected. A 250 reply
// without a final "250 " line is completed by up to 100 follow-up reads. Every close or read error
// fails with 10.
EhloVerdict read_ehlo_reply(Connection& connection);

// One further piece of an EHLO reply: accepted when it begins with "250" and holds "250 ". A piece
// that begins with '3' or above fails with 25: once the server has said 250, anything but
// more 250 lines means the dialogue is out of step.
EhloVerdict read_ehlo_followup(Connection& connection);

// Finds the computer's name (13 when the system has none; in debug mode the system's error is
// traced under the program's name) and offers, until one is accepted: EHLO and HELO with it (or
// with `helo_name` when that is not empty), with the short host name and DNS domain, and with its
// dotted address. Returns the computer's name whether or not any form was accepted: the
// Message-Id uses it.
std::string identify_client(Connection& connection, const std::string& program_name,
                            const std::string& helo_name = {});
