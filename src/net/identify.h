// Client identification: EHLO or HELO with the first name form the server accepts.
#pragma once

#include <string>

#include "net/connection.h"

enum class EhloVerdict { accepted, rejected };

// Reads the whole reply to EHLO or HELO: a 2yz reply is accepted, a 4yz or 5yz one rejected (the
// next form is offered). Fails with 25 when the lines after a "250-" change their code, with 11 for
// any other code or malformed reply, with 10 when the read fails.
EhloVerdict read_ehlo_reply(Connection& connection);

// Finds the computer's name (13 when the system has none; in debug mode the system's error is
// traced under the program's name) and offers, until one is accepted: EHLO and HELO with it (or
// with `helo_name` when that is not empty), with the short host name and DNS domain, and with its
// dotted address. Returns the computer's name whether or not any form was accepted: the
// Message-Id uses it.
std::string identify_client(Connection& connection, const std::string& program_name,
                            const std::string& helo_name = {});
