/*
 * Tests the reversible encoding that turns a password into upper-case hexadecimal text and a
 * SecretText back. The fixture clears ORVEL_KEY_PREFIX before and after each test, so each test
 * starts from the built-in key and none leaves a prefix set for the next.
 */
#include "settings/password.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

class PasswordTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("ORVEL_KEY_PREFIX"); }
  void TearDown() override { unsetenv("ORVEL_KEY_PREFIX"); }
};

}  // namespace

TEST_F(PasswordTest, RoundTripsAndStoredLengths) {
  struct Case {
    std::size_t length;
    std::size_t digits;
  };
  // Each started block of 8 bytes becomes 16 hex digits: 1 to 8 characters give 16, 9 to 16 give
  // 32, and 248 characters give 31 blocks, 496 digits.
  const Case cases[] = {{1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {248, 496}};
  for (const Case& c : cases) {
    std::string password;
    // Printable characters from '!' up to 'z', wrapping after 90, so long passwords hold no
    // control characters.
    for (std::size_t i = 0; i < c.length; ++i) password += static_cast<char>('!' + i % 90);
    std::string stored = password_encrypt(password);
    EXPECT_EQ(stored.size(), c.digits) << c.length;
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos) << stored;
    EXPECT_EQ(password_decrypt(stored).text(), password) << c.length;
  }
}

TEST_F(PasswordTest, EqualBlocksGiveEqualCipherBlocks) {
  std::string stored = password_encrypt("samesamesamesame");
  // Two equal 8-byte halves give equal halves of stored text, so each block is encoded without
  // regard to the one before it.
  EXPECT_EQ(stored.substr(0, 16), stored.substr(16, 16));
}

TEST_F(PasswordTest, DecryptionAcceptsLowerCaseAndIgnoresAnUnpairedDigit) {
  std::string stored = password_encrypt("secret");
  std::string lower;
  // Hex digits are read in either case, and a trailing digit without a partner adds nothing.
  for (char c : stored) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(password_decrypt(lower).text(), "secret");
  EXPECT_EQ(password_decrypt(stored + "7").text(), "secret");
}

TEST_F(PasswordTest, ShortTextsArePaddedWithZerosBeforeDecryption) {
  // The default stored text of an absent key is half a block.
  std::string from_default = password_decrypt("5A7C3E91").text();
  EXPECT_LE(from_default.size(), 8u);
  EXPECT_EQ(password_decrypt("5A3C7B8C00773F59").text(), from_default);
  EXPECT_EQ(password_decrypt("").text(), "");
}

TEST_F(PasswordTest, NonHexPairsReadAsTheirLeadingDigits) {
  std::string stored = password_encrypt("xy");
  // "G5" reads as 0 and "5G" as 5, so these two texts stand for different blocks.
  EXPECT_EQ(password_decrypt("G5" + stored.substr(2)).text(),
            password_decrypt("00" + stored.substr(2)).text());
  EXPECT_EQ(password_decrypt("5G" + stored.substr(2)).text(),
            password_decrypt("05" + stored.substr(2)).text());
}

TEST_F(PasswordTest, ADifferentKeyGivesOtherBytesWithoutError) {
  std::string stored = password_encrypt("secret");
  setenv("ORVEL_KEY_PREFIX", "Another", 1);
  EXPECT_NE(password_encrypt("secret"), stored);
  // Decrypting under another key still returns text, just not the original.
  EXPECT_NE(password_decrypt(stored).text(), "secret");
  setenv("ORVEL_KEY_PREFIX", "Orvel40", 1);  // the built-in prefix, given as a setting
  // The same key and password always give the same stored text.
  EXPECT_EQ(password_encrypt("secret"), stored);
}

TEST_F(PasswordTest, MovedSecretLeavesNothingBehind) {
  SecretText first = password_decrypt(password_encrypt("secret"));
  SecretText second = std::move(first);
  // The moved-from SecretText is left empty rather than holding a copy.
  EXPECT_TRUE(first.text().empty());
  EXPECT_EQ(second.text(), "secret");
}
