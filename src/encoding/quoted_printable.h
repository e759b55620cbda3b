// Quoted-printable encoding of a body text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Writes the encoded text and a zero byte; 4 * n + 1 bytes of output always suffice. Lines end in
// CR LF whatever the input used (CR LF, CR or LF); control bytes other than TAB, CR and LF are
// dropped. An output line holds at most 76 characters, except that a blank or TAB escaped before a
// line end in column 75 reaches column 77. Returns 0. The encoded length (without the zero byte)
// is stored when `length` is not null.
int qp_encode(const unsigned char* data, std::size_t n, char* output, std::size_t* length);

std::string qp_encode(std::string_view data);
