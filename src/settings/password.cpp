#include "settings/password.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/process.h"
#include "settings/blowfish.h"

namespace {

constexpr std::size_t key_area_size = 256;
constexpr std::size_t machine_id_limit = 248;
constexpr std::size_t cipher_work_size = 1024;

// The built-in prefix, used when ORVEL_KEY_PREFIX is not set. Stored texts can be read only by
// builds (and settings) that use the same prefix on the same machine.
constexpr char builtin_key_prefix[] = "Orvel4\x80";

// Seven characters with codes 1 to 127: each byte cut to its low 7 bits, a zero becoming '0'.
std::array<unsigned char, 7> key_prefix() {
  std::optional<std::string> setting = environment_variable("ORVEL_KEY_PREFIX");
  std::string source = setting && setting->size() == 7 ? *setting : builtin_key_prefix;
  std::array<unsigned char, 7> prefix{};
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]) & 0x7F;
    prefix[i] = c == 0 ? '0' : c;
  }
  return prefix;
}

void password_key_schedule(BlowfishState& state) {
  unsigned char key[key_area_size] = {};
  std::array<unsigned char, 7> prefix = key_prefix();
  std::memcpy(key, prefix.data(), prefix.size());
  std::string machine_id = machine_id_text();
  std::size_t id_length = std::min(machine_id.size(), machine_id_limit);
  std::memcpy(key + prefix.size(), machine_id.data(), id_length);
  std::size_t length = strnlen(reinterpret_cast<const char*>(key), key_area_size);
  blowfish_key_schedule(state, key, length);
  explicit_bzero(key, sizeof key);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A pair read as base-16 number that stops at its first non-digit: "G5" is 0, "5G" is 5.
unsigned char hex_pair(char first, char second) {
  int high = hex_digit(first);
  if (high < 0) return 0;
  int low = hex_digit(second);
  return static_cast<unsigned char>(low < 0 ? high : high * 16 + low);
}

}  // namespace

std::string password_encrypt(std::string_view password) {
  password = password.substr(0, password.find('\0'));
  if (password.empty()) return {};
  BlowfishState state;
  password_key_schedule(state);
  static const char digits[] = "0123456789ABCDEF";
  std::string stored;
  stored.reserve((password.size() + 7) / 8 * 16);
  for (std::size_t offset = 0; offset < password.size(); offset += 8) {
    unsigned char block[8] = {};
    std::memcpy(block, password.data() + offset,
                std::min<std::size_t>(8, password.size() - offset));
    blowfish_encrypt_block(state, block);
    for (unsigned char byte : block) {
      stored += digits[byte >> 4];
      stored += digits[byte & 15];
    }
    explicit_bzero(block, sizeof block);
  }
  explicit_bzero(&state, sizeof state);
  return stored;
}

SecretText password_decrypt(std::string_view stored_text) {
  BlowfishState state;
  password_key_schedule(state);
  std::size_t count = std::min(stored_text.size() / 2, cipher_work_size);
  unsigned char cipher_work[cipher_work_size + 8] = {};
  for (std::size_t i = 0; i < count; ++i) {
    cipher_work[i] = hex_pair(stored_text[2 * i], stored_text[2 * i + 1]);
  }
  for (std::size_t offset = 0; offset < count; offset += 8) {
    blowfish_decrypt_block(state, cipher_work + offset);
  }
  std::size_t decrypted = (count + 7) / 8 * 8;
  std::size_t length = strnlen(reinterpret_cast<const char*>(cipher_work), decrypted);
  // Reserved first so that the text never moves and leaves a copy behind in freed memory.
  std::string plain;
  plain.reserve(cipher_work_size + 8);
  plain.assign(reinterpret_cast<const char*>(cipher_work), length);
  explicit_bzero(cipher_work, sizeof cipher_work);
  explicit_bzero(&state, sizeof state);
  return SecretText(std::move(plain));
}

void wipe_secret(std::string& text) {
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}
