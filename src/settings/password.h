// Stored passwords: Blowfish (ECB) under a key bound to this installation, kept as upper-case
// hexadecimal text.
#pragma once

#include <string>
#include <string_view>
#include <utility>

// The stored text of a password: 16 hexadecimal digits per started block of 8 bytes; empty for an
// empty password.
std::string password_encrypt(std::string_view password);

// Overwrites a text that held a password, together with the unused room behind it (which may
// still hold earlier contents), and empties it.
void wipe_secret(std::string& text);

// A decrypted secret. Its bytes are overwritten when it goes, whichever way the run leaves.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
    wipe_secret(other.text_);
  }
  SecretText& operator=(SecretText&& other) noexcept {
    wipe_secret(text_);
    text_ = std::move(other.text_);
    wipe_secret(other.text_);
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe_secret(text_); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Decrypts a stored text: the text up to the first zero byte. Lower-case digits are accepted;
// there is no integrity check.
SecretText password_decrypt(std::string_view stored_text);
