// Stored passwords: Blowfish (ECB) under a key bound to this installation, kept as upper-case
// hexadecimal text.
#pragma once

#include <string>
#include <string_view>

// The stored text of a password: 16 hexadecimal digits per started block of 8 bytes; empty for an
// empty password.
std::string password_encrypt(std::string_view password);

// Decrypts a stored text into password_plain (cleared first) and returns it: the text up to the
// first zero byte. Lower-case digits are accepted; there is no integrity check.
const std::string& password_decrypt(std::string_view stored_text);

// The last decrypted password; wiped by the next decryption and by password_wipe.
extern std::string password_plain;

// Overwrites password_plain with zeros and empties it.
void password_wipe();

// Overwrites a text that held a password, together with the unused room behind it (which may
// still hold earlier contents), and empties it.
void wipe_secret(std::string& text);
