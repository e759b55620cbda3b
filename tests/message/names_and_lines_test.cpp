// Japanese display names and long lines, end to end: what strict servers and an independent
// reader (Python's email package) see of them in every charset mode and both code pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/mime_check.h"
#include "support/orvel_smtp.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

// One charset option plus the locale the run uses; under "C", typed input is in code page 932.
struct Mode {
  std::string option, locale;
};

const Mode modes[] = {{"-cj", "C"},        {"-cu8", "C"},      {"-cub", "C"},
                      {"-cuq", "C"},       {"-cj", "C.UTF-8"}, {"-cu8", "C.UTF-8"},
                      {"-cub", "C.UTF-8"}, {"-cuq", "C.UTF-8"}};

// Byte length of the longest line ending in CR LF, returned as text. Bytes after the last CR LF
// are not counted, and an empty transcript gives "0".
std::string longest_line(const std::string& transcript) {
  std::size_t longest = 0, start = 0;
  for (std::size_t end; (end = transcript.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    longest = std::max(longest, end - start);
  }
  return std::to_string(longest);
}

// Drops LF only, so bodies compare equal whatever line breaks the sender inserted into long lines.
std::string without_line_breaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

class NamesAndLines : public testing::Test {
 protected:
  SmtpExchange send(const Mode& mode, std::vector<std::string> args, int recipients,
                    std::string extra_settings = "") {
    SmtpRunOptions options;
    options.env = {{"TMP", staging_.path()}, {"LC_ALL", mode.locale}};
    options.extra_settings = std::move(extra_settings);
    SmtpExchange exchange = run_orvel_against(accepting_smtp_script(recipients), args, options);
    EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
    return exchange;
  }
  // Converts UTF-8 test text to code page 932 for the "C" locale, as a user there would type it.
  std::string typed(const Mode& mode, const std::string& utf8) {
    return mode.locale == "C" ? cp932(utf8) : utf8;
  }

  TempDir staging_;
  TempDir files_;
};

TEST_F(NamesAndLines, DisplayNamesReadBackAsTyped) {
  std::string forty_kanji;
  for (int i = 0; i < 40; ++i) forty_kanji += "漢";
  for (const Mode& mode : modes) {
    std::string label = mode.option + " " + mode.locale;
    // Two recipients are scripted, for the To and the CC address; the comma inside "Suzuki,
    // Ichiro" must not split the Reply-To name.
    SmtpExchange exchange =
        send(mode,
             {mode.option, typed(mode, "-f山田太郎 <taro@example.jp>"),
              typed(mode, "-rSuzuki, Ichiro <ichiro@example.jp>"), "-sHello",
              typed(mode, "鈴木 <suzuki@example.jp>,CC:" + forty_kanji + " <k@example.jp>")},
             2);
    ParsedMessage parsed = parse_with_python(message_in_transcript(exchange.server.received));
    const std::vector<std::vector<std::string>> expected = {
        {"From", "山田太郎", "taro@example.jp"},
        {"To", "鈴木", "suzuki@example.jp"},
        {"Cc", forty_kanji, "k@example.jp"},
        {"Reply-To", "Suzuki, Ichiro", "ichiro@example.jp"},
    };
    EXPECT_EQ(parsed.addresses, expected) << label;
    std::string header = message_header(exchange.server.received);
    // Every header byte must be below 0x80, so in each mode Japanese names reach the wire only in
    // encoded form.
    EXPECT_TRUE(std::all_of(header.begin(), header.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << label << ": the header is ASCII";
    // 998 bytes is the SMTP line limit, and the forty-kanji name must fit under it.
    EXPECT_LE(std::stoul(longest_line(exchange.server.received)), 998u) << label;
  }
}

TEST_F(NamesAndLines, LongJapaneseLinesFitTheWireAndReadBackWhole) {
  std::string line;
  // Every seventh piece is "a", giving 428 of them among 2572 "日本語", so the text switches charset
  // often and the line runs far past 998 bytes.
  for (int i = 0; i < 3000; ++i) line += i % 7 == 6 ? "a" : "日本語";
  const std::string text = "始め\n" + line + "\n" + std::string(5000, 'b') + "\n終わり\n";
  for (const Mode& mode : modes) {
    std::string label = mode.option + " " + mode.locale;
    std::string body = files_.write_file("body.txt", typed(mode, text));
    SmtpExchange exchange = send(mode, {mode.option, "-F" + body, "hanako@example.com"}, 1);
    std::size_t longest = std::stoul(longest_line(exchange.server.received));
    EXPECT_LE(longest, 998u) << label;
    ParsedMessage parsed = parse_with_python(message_in_transcript(exchange.server.received));
    // The comparison without line breaks is needed because the sender splits long lines to fit the
    // wire.
    EXPECT_EQ(without_line_breaks(parsed.body), without_line_breaks(text)) << label;
  }
}

TEST_F(NamesAndLines, CharactersWithoutAPlaceInIso2022JpAreCountedOnStandardError) {
  Mode utf8{"-cj", "C.UTF-8"};
  // The emoji in the subject and the "é" in the text have no ISO-2022-JP form, so the notice
  // counts 2; -cu8 sends them unchanged and writes nothing to standard error.
  SmtpExchange exchange = send(utf8, {"-cj", "-s件名😀", "-Tcafé", "hanako@example.com"}, 1);
  EXPECT_EQ(exchange.orvel.err,
            "ISO-2022-JPで送れない文字 2 個を〓に置き換えました。-cu8 ならそのまま送れます。\n");
  SmtpExchange kept = send({"-cu8", "C.UTF-8"}, {"-cu8", "-s件名😀", "hanako@example.com"}, 1);
  EXPECT_EQ(kept.orvel.err, "");
}

// The [MAIL] settings make a Message-Id appear without -m and set the EHLO name; the run without
// them writes no Message-Id.
TEST_F(NamesAndLines, MailKeysAskForAMessageIdAndAName) {
  Mode plain{"-cj", "C"};
  SmtpExchange exchange = send(plain, {"-fa@example.jp", "hanako@example.com"}, 1,
                               "[MAIL]\nMESSAGE_ID=1\nHELO_NAME=mx.example.jp\n");
  EXPECT_TRUE(exchange.server.received.starts_with("EHLO mx.example.jp\r\n"));
  EXPECT_NE(header_field(exchange.server.received, "Message-Id"), "(none)");
  SmtpExchange without = send(plain, {"-fa@example.jp", "hanako@example.com"}, 1);
  EXPECT_EQ(header_field(without.server.received, "Message-Id"), "(none)");
}

}  // namespace
