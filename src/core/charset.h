// The character set and transfer encoding a message is sent in.
#pragma once

enum class Charset { iso2022jp, utf8 };
enum class BodyEncoding { bit7, bit8, base64, quoted_printable };
