// Quoted-printable encoding of a body text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the encoded text and a zero byte; 4 * n + 1 bytes of output always suffice. Returns 0.
// The encoded length is stored when `length` is not null.
int qp_encode(const unsigned char* data, std::size_t n, char* output, std::size_t* length);

std::string qp_encode(std::string_view data);
