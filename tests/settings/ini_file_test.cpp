/*
 * Checks the private-profile helpers against small files made in a temporary folder. Reads go
 * through ini_read_text, which takes a default and a buffer size, and through ini_read_int. Writes
 * go through ini_write_values, which takes section, key and value triples and reports success.
 * Write tests compare the whole file afterwards, so every untouched line and line end is checked
 * too.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace {

// One text serves both reading and writing: a lower-case section header, blanks around a value,
// quoted values, an empty value, an unpaired quote, a commented key, a repeated key and a second
// SMTP section.
const char* const sample =
    "; account of the office\n"
    "NAME=outside any section\n"
    "[smtp]\n"
    "Smtp_Port = 587 \n"
    "SMTP_USER=\"taro yamada\"\n"
    "SMTP_PASS='ABC'\n"
    "SMTP_AUTH=\n"
    "QUOTED=\"half\n"
    ";SMTP_HIDDEN=1\n"
    "SMTP_PORT=9999\n"
    "\n"
    "[POP3]\n"
    "POP3_PORT=abc\n"
    "POP3_TIME_OUT=  42sec\n"
    "POP3_AFTER_WAIT=-5\n"
    "[SMTP]\n"
    "SMTP_USER=second section is never read\n";

}  // namespace

TEST(IniRead, PrivateProfileRules) {
  TempDir dir;
  std::string path = dir.write_file("orvel.ini", sample);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  const Case texts[] = {
      {"SMTP", "smtp_user", "taro yamada"},  // names match without regard to case; quotes go
      {"SMTP", "SMTP_PASS", "ABC"},          // single quotes too
      {"SMTP", "SMTP_AUTH", ""},             // present and empty: no default
      {"SMTP", "QUOTED", "\"half"},          // an unpaired quote stays
      {"SMTP", "SMTP_PORT", "587"},          // the first key wins; blanks around the value go
      {"SMTP", "SMTP_HIDDEN", "default"},    // comment lines hold no keys
      {"SMTP", "NAME", "default"},           // lines before any section belong to none
      {"NONE", "SMTP_USER", "default"},
  };
  for (const Case& c : texts) {
    // A size of 255 cuts none of these short values; only the long-value test below depends on the
    // size.
    EXPECT_EQ(ini_read_text(path, c.section, c.key, "default", 255), c.expected) << c.key;
  }
  const struct {
    const char* section;
    const char* key;
    int expected;
  } numbers[] = {
      {"SMTP", "SMTP_PORT", 587},      {"POP3", "POP3_PORT", 0}, {"POP3", "POP3_TIME_OUT", 42},
      {"POP3", "POP3_AFTER_WAIT", -5}, {"SMTP", "SMTP_AUTH", 0}, {"SSL", "SSL_USE", 77},
  };
  // Numbers come from the leading digits after any blanks: "abc" gives 0 and "  42sec" gives 42.
  // An empty value gives 0 rather than the default, and only the missing SSL section gives 77.
  for (const auto& c : numbers) {
    EXPECT_EQ(ini_read_int(path, c.section, c.key, 77), c.expected) << c.key;
  }
}

TEST(IniRead, MissingFileGivesDefaultsAndLongValuesAreCut) {
  TempDir dir;
  EXPECT_EQ(ini_read_int(dir.path() + "/none.ini", "SMTP", "SMTP_PORT", 25), 25);
  EXPECT_EQ(ini_read_text(dir.path() + "/none.ini", "SMTP", "SMTP_USER", "dummy", 255), "dummy");

  std::string path = dir.write_file("orvel.ini", "[SMTP]\nSMTP_PASS=" + std::string(600, 'A') +
                                                     "\nSMTP_USER=" + std::string(300, 'u') + "\n");
  // The size counts a terminating character, so at most size minus one characters come back: 600
  // 'A' read with 511 give 510, and 300 'u' read with 255 give 254.
  EXPECT_EQ(ini_read_text(path, "SMTP", "SMTP_PASS", "", 511), std::string(510, 'A'));
  EXPECT_EQ(ini_read_text(path, "SMTP", "SMTP_USER", "", 255), std::string(254, 'u'));
}

TEST(IniWrite, ReplacesInPlaceAndKeepsEveryOtherLine) {
  TempDir dir;
  std::string path = dir.write_file("orvel.ini", sample);
  // A key found in its section keeps its spelling but loses its blanks, and only its first
  // occurrence changes (SMTP_PORT=9999 stays). A new key goes to the end of the first matching
  // section, and a new section goes to the end of the file after a blank line.
  ASSERT_TRUE(ini_write_values(path, {{"SMTP", "SMTP_PORT", "25"},
                                      {"SMTP", "SMTP_AUTH", "1"},
                                      {"POP3", "POP3_USE", "1"},
                                      {"SSL", "SSL_USE", "0"}}));
  EXPECT_EQ(read_file(path),
            "; account of the office\n"
            "NAME=outside any section\n"
            "[smtp]\n"
            "Smtp_Port=25\n"
            "SMTP_USER=\"taro yamada\"\n"
            "SMTP_PASS='ABC'\n"
            "SMTP_AUTH=1\n"
            "QUOTED=\"half\n"
            ";SMTP_HIDDEN=1\n"
            "SMTP_PORT=9999\n"
            "\n"
            "[POP3]\n"
            "POP3_PORT=abc\n"
            "POP3_TIME_OUT=  42sec\n"
            "POP3_AFTER_WAIT=-5\n"
            "POP3_USE=1\n"
            "[SMTP]\n"
            "SMTP_USER=second section is never read\n"
            "\n"
            "[SSL]\n"
            "SSL_USE=0\n");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // After the write the file is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(IniWrite, CreatesAFileAndKeepsCrLfLineEnds) {
  TempDir dir;
  std::string fresh = dir.path() + "/orvel.ini";
  ASSERT_TRUE(ini_write_values(fresh, {{"POP3", "POP3_USE", "0"}, {"SMTP", "SMTP_PORT", "25"}}));
  // A new file gets its sections in the order the list first names them, with a blank line before
  // every section but the first.
  EXPECT_EQ(read_file(fresh), "[POP3]\nPOP3_USE=0\n\n[SMTP]\nSMTP_PORT=25\n");
  EXPECT_EQ(ini_read_int(fresh, "SMTP", "SMTP_PORT", 0), 25);

  std::string windows = dir.write_file("windows.ini", "[SMTP]\r\nSMTP_PORT=25\r\n");
  ASSERT_TRUE(
      ini_write_values(windows, {{"SMTP", "SMTP_PORT", "587"}, {"SMTP", "SMTP_USER", "a"}}));
  // CRLF line ends are kept for the replaced line and for the appended one alike.
  EXPECT_EQ(read_file(windows), "[SMTP]\r\nSMTP_PORT=587\r\nSMTP_USER=a\r\n");
}

TEST(IniWrite, AnUnwritableFolderIsReported) {
  EXPECT_FALSE(ini_write_values("/nonexistent-folder/orvel.ini", {{"SMTP", "SMTP_PORT", "25"}}));
}
