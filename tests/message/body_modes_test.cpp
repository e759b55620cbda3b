/*
 * Unit tests run send_message_body directly over a real connection to the recording server and
 * compare the exact bytes for each charset and transfer encoding. They cover -T text against -F
 * files, line-end conversion, dot stuffing, the wire-length cut and the header of the first
 * multipart part. Each send first calls use_code_page_932, so input bytes are read as code page
 * 932. dot_stuff is also checked on its own.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "core/failure.h"
#include "message/body.h"
#include "message/wire_text.h"
#include "message_wire.h"
#include "support/temp_dir.h"

namespace {

constexpr auto jis = Charset::iso2022jp;
constexpr auto utf8 = Charset::utf8;
constexpr auto bit7 = BodyEncoding::bit7;
constexpr auto bit8 = BodyEncoding::bit8;
constexpr auto base64 = BodyEncoding::base64;
constexpr auto qp = BodyEncoding::quoted_printable;

struct BodyCase {
  const char* name;
  Charset charset;
  BodyEncoding encoding;
  std::optional<std::string> text;  // -T
  std::optional<std::string> file;  // -F content
  std::string expected;
};

// Text from -T gets no line end added, so "abc" is sent as "YWJj", but a file always ends in CR
// LF. For base64, "abc\n" becomes the five bytes "abc\r\n", which encode to "YWJjDQo=". In
// quoted-printable, 75 'a' plus "=" fill a line, and the continuation that starts with a dot is
// stuffed. The 998-byte cut counts the stuffed dot: "." plus 998 'a' becomes 1000 bytes, sent as
// ".." and 996 'a', then "aa"; 2000 'a' go out as 998, 998 and 4.
const BodyCase body_cases[] = {
    {"text line break and dot", jis, bit7, "abc\\n.\\ndef", {}, "abc\r\n..\r\ndef"},
    {"text with a real line feed", jis, bit7, "a\n.b", {}, "a\r\n..b"},
    {"text kanji", jis, bit7, "\x82\xa0\\n", {}, "\x1b$B$\"\x1b(J\r\n"},
    {"text wins over file", jis, bit7, "t", "f\n", "t"},
    {"text base64 no line end", utf8, base64, "abc", {}, "YWJj"},
    {"text 8bit", utf8, bit8, "\x82\xa0\\n.", {}, "\xe3\x81\x82\r\n.."},
    {"text qp", utf8, qp, "a=b", {}, "a=3Db"},
    {"file dot line", jis, bit7, {}, ".\n", "..\r\n"},
    {"file dot line base64", utf8, base64, {}, ".\n", "Lg0K"},
    {"file tab kept", jis, bit7, {}, "a\t\n", "a\t\r\n"},
    {"file last line without end", jis, bit7, {}, "x\nlast", "x\r\nlast\r\n"},
    {"file half-width katakana", jis, bit7, {}, "\xb1\xb2\n", "\x0e\x31\x32\x0f\r\n"},
    {"file CR LF reads as LF", jis, bit7, {}, "\x82\xa0\r\nb\r\n", "\x1b$B$\"\x1b(J\r\nb\r\n"},
    {"file base64 collects lines", utf8, base64, {}, "abc\n", "YWJjDQo=\r\n"},
    {"file 8bit dot line", utf8, bit8, {}, ".x\n", "..x\r\n"},
    {"file qp continuation begins with dot",
     utf8,
     qp,
     {},
     std::string(75, 'a') + ".b\n",
     std::string(75, 'a') + "=\r\n..b\r\n"},
    {"file empty base64", utf8, base64, {}, "", ""},
    {"file long line cut to the wire limit",
     jis,
     bit7,
     {},
     std::string(2000, 'a') + "\n",
     std::string(998, 'a') + "\r\n" + std::string(998, 'a') + "\r\naaaa\r\n"},
    {"file long line starting with a dot",
     utf8,
     bit8,
     {},
     "." + std::string(998, 'a') + "\n",
     ".." + std::string(996, 'a') + "\r\naa\r\n"},
};

class BodyModes : public testing::TestWithParam<BodyCase> {};

// Staging is left at its defaults, not marked complete, so no part header comes before the body.
TEST_P(BodyModes, SendsExactBytes) {
  const BodyCase& c = GetParam();
  use_code_page_932();
  TempDir dir;
  Options options;
  Staging staging;
  options.charset = c.charset;
  options.body_encoding = c.encoding;
  if (c.text) options.body_text = *c.text, options.body_text_given = true;
  // Rows without file content point at a path that does not exist; all of those rows give -T text,
  // which wins, so the file is not needed.
  options.body_file = c.file ? dir.write_file("body.txt", *c.file) : dir.path() + "/none";
  EXPECT_EQ(wire_bytes([&](Connection& to) {
              send_message_body(to, {options, staging, 0});
            }),
            c.expected);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'; the case names stay distinct after this.
INSTANTIATE_TEST_SUITE_P(Body, BodyModes, testing::ValuesIn(body_cases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name) ch = std::isalnum(ch) ? ch : '_';
  return name;
});

// With staging marked complete and boundary "B", the body opens with the first part's header. The
// 7bit ISO-2022-JP part has no Content-Transfer-Encoding line; the utf-8 modes each have one.
TEST(Body, MultipartFirstPartHeaderByMode) {
  const struct {
    Charset charset;
    BodyEncoding encoding;
    std::string header;
  } cases[] = {
      {jis, bit7, "--B\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n"},
      {utf8, bit8,
       "--B\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"},
      {utf8, base64,
       "--B\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
       "base64\r\n\r\n"},
      {utf8, qp,
       "--B\r\nContent-Type: text/plain; charset=utf-8\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\n"},
  };
  for (const auto& c : cases) {
    use_code_page_932();
    Options options;
    Staging staging;
    staging.complete = true;
    staging.boundary = "B";
    options.charset = c.charset;
    options.body_encoding = c.encoding;
    auto send = [&](Connection& to) { send_message_body(to, {options, staging, 0}); };
    // Without body text the output is exactly the part header; once "x" is given, the header must
    // still come first.
    EXPECT_EQ(wire_bytes(send), c.header);
    options.body_text = "x", options.body_text_given = true;
    EXPECT_TRUE(wire_bytes(send).starts_with(c.header));
  }
}

// A body file that cannot be opened throws Failure with body_file_missing; reaching ADD_FAILURE
// means nothing was thrown.
TEST(Body, MissingFileFailsWithTwo) {
  use_code_page_932();
  Options options;
  Staging staging;
  options.body_file = "/nonexistent/body.txt";
  try {
    wire_bytes([&](Connection& to) { send_message_body(to, {options, staging, 0}); });
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, ResultCode::body_file_missing);
  }
}

// Each line start gets one extra dot, and only the first dot of a line is doubled, so ".." becomes
// "...". A bare LF or bare CR turns into CR LF, and empty input stays empty.
TEST(DotStuff, EveryLineStart) {
  const struct {
    std::string in, out;
  } cases[] = {
      {".", ".."},
      {"a.b\r\n.c", "a.b\r\n..c"},
      {"\r\n.\r\n", "\r\n..\r\n"},
      {"a\n.\n", "a\r\n..\r\n"},
      {"a\r.", "a\r\n.."},
      {"..", "..."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dot_stuff(c.in), c.out) << c.in;
}

}  // namespace
