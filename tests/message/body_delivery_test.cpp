// Whole runs of the built program against the fake SMTP server: the body and the attachment parts
// as they arrive, the staging files around them, and an independent MIME reading of the result.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_server.h"
#include "support/mime_check.h"
#include "support/orvel_process.h"
#include "support/orvel_smtp.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

const char* const recipient = "hanako@example.com";

// The message body as it arrived: after the header's empty line, up to the end-of-data line.
std::string delivered_body(const std::string& transcript) {
  std::size_t data = transcript.find("\r\nDATA\r\n");
  std::size_t start = transcript.find("\r\n\r\n", data + 6);
  std::size_t end = transcript.rfind("\r\n.\r\n");
  if (data == std::string::npos || start == std::string::npos || end < start + 4) return "(none)";
  return transcript.substr(start + 4, end - start - 4);
}

std::string boundary_of(const std::string& transcript) {
  std::smatch match;
  static const std::regex content_type("multipart/mixed; boundary=\"([^\"]+)\"\r\n");
  return std::regex_search(transcript, match, content_type) ? match[1].str() : "(none)";
}

std::string attachment_part(const std::string& boundary, const std::string& type,
                            const std::string& name, const std::string& base64_lines) {
  return "--" + boundary + "\r\n" + type + " name=\"" + name + "\"\r\n" +
         "Content-Disposition: attachment;\r\n filename=\"" + name + "\"\r\n" +
         "Content-Transfer-Encoding: base64\r\n\r\n" + base64_lines + "\r\n";
}

const std::string octet_stream = "Content-Type: application/octet-stream;";

class Delivery : public testing::Test {
 protected:
  // Runs orvel with the options and the recipient against a server that accepts the message.
  SmtpExchange send(std::vector<std::string> args, const std::string& locale = "C") {
    args.push_back(recipient);
    SmtpRunOptions options;
    options.env = {{"TMP", staging_.path()}, {"LC_ALL", locale}};
    SmtpExchange exchange = run_orvel_against(accepting_smtp_script(1), args, options);
    EXPECT_EQ(exchange.orvel.exit_status, 0) << exchange.orvel.out;
    EXPECT_EQ(staging_.list(), "") << "staging files left behind";
    return exchange;
  }
  // Runs orvel where it must fail before contacting any server.
  OrvelResult fail_early(std::vector<std::string> args, const std::string& temp_dir) {
    args.insert(args.end(), {"-h127.0.0.1", recipient});
    return run_orvel({.args = args, .env = {{"TMP", temp_dir}}});
  }
  std::string file(const std::string& name, const std::string& content) {
    return files_.write_file(name, content);
  }

  TempDir staging_;
  TempDir files_;
};

TEST_F(Delivery, BodyInEachModeByteForByte) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::optional<std::string> body_file;
    std::string expected;
  } cases[] = {
      {"text", {"-Tabc\\n.\\ndef"}, {}, "abc\r\n..\r\ndef"},
      {"dot line", {}, ".\n", "..\r\n"},
      {"dot line base64", {"-cub"}, ".\n", "Lg0K"},
      {"tab at line end", {}, "tab\t\n", "tab\t\r\n"},
      {"last line without end", {}, "first\nlast", "first\r\nlast\r\n"},
      {"half-width katakana", {}, "\xb1\xb2\n", "\x0e\x31\x32\x0f\r\n"},
      {"text wins over file", {"-Tt"}, "f\n", "t"},
      {"base64 collection", {"-cub"}, "abc\n", "YWJjDQo=\r\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    if (c.body_file) args.push_back("-F" + file("body.txt", *c.body_file));
    SmtpExchange exchange = send(args);
    EXPECT_EQ(delivered_body(exchange.server.received), c.expected) << c.name;
  }
}

TEST_F(Delivery, AttachmentsWithoutBodyAtLineAndGroupEdges) {
  std::string spec = file("f57", std::string(57, 'a')) + "," + file("f58", std::string(58, 'a')) +
                     ",," + file("f0", "") + "," + file("ff", "\xff");
  SmtpExchange exchange = send({"-a" + spec});
  const std::string& transcript = exchange.server.received;
  std::string b = boundary_of(transcript);
  std::string line76;
  for (int i = 0; i < 19; ++i) line76 += "YWFh";
  EXPECT_EQ(delivered_body(transcript),
            "--" + b + "\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n\r\n" + "\r\n" +
                attachment_part(b, octet_stream, "f57", line76 + "\r\n\r\n") +
                attachment_part(b, octet_stream, "f58", line76 + "\r\nYQ==\r\n") +
                attachment_part(b, octet_stream, "f0", "\r\n") +
                attachment_part(b, octet_stream, "ff", "/w==\r\n") + "--" + b + "--\r\n");
}

TEST_F(Delivery, JapaneseNameWhoseLastTrailByteIsBackslash) {
  // 一覧表 in code page 932 ends with 0x95 0x5C.
  std::string path = file("sub/\x88\xea\x97\x97\x95\x5c", "x");
  SmtpExchange exchange = send({"-Tbody", "-a" + path});
  std::string name = "=?ISO-2022-JP?B?GyRCMGxNd0k9GyhK?=";
  EXPECT_NE(exchange.server.received.find(octet_stream + " name=\"" + name +
                                          "\"\r\nContent-Disposition: attachment;\r\n filename=\"" +
                                          name + "\"\r\n"),
            std::string::npos);
}

TEST_F(Delivery, HtmlPartsOnlyForLowerCaseExtensions) {
  std::string spec =
      file("index.html", "<p>") + "," + file("INDEX.HTML", "<p>") + "," + file("page.htmlx", "<p>");
  const std::string& transcript = send({"-x", "-a" + spec}).server.received;
  for (const std::string& line :
       {std::string("Content-Type: text/html;charset=ISO-2022-JP; name=\"index.html\"\r\n"),
        octet_stream + " name=\"INDEX.HTML\"\r\n", octet_stream + " name=\"page.htmlx\"\r\n"}) {
    EXPECT_NE(transcript.find("\r\n" + line), std::string::npos) << line;
  }
}

TEST_F(Delivery, FailuresLeaveNoStagingFile) {
  std::string present = file("present.txt", "p");
  OrvelResult missing =
      fail_early({"-a" + present + "," + files_.path() + "/absent"}, staging_.path());
  EXPECT_EQ(missing.exit_status, 3);
  EXPECT_EQ(missing.out, failure_lines(3, "添付ファイルがみつかりません。"));

  OrvelResult uncreatable = fail_early({"-a" + present}, staging_.path() + "/missing-dir");
  EXPECT_EQ(uncreatable.exit_status, 4);
  EXPECT_EQ(uncreatable.out, failure_lines(4, "作業ファイルが作れません。"));

  Script refusing;
  refusing.send("220 ready\r\n")
      .answer("250 hi\r\n")
      .answer("250 ok\r\n")
      .answer("250 ok\r\n")
      .answer("554 no thanks\r\n");
  SmtpRunOptions options;
  options.env = {{"TMP", staging_.path()}};
  SmtpExchange refused = run_orvel_against(refusing, {"-a" + present, recipient}, options);
  EXPECT_EQ(refused.orvel.exit_status, 11);
  EXPECT_EQ(staging_.list(), "");

  // Runs that end well before sending: the help and the encrypt-only run.
  for (const char* ending : {"-?", "-Bsecret"}) {
    OrvelResult ended = fail_early({"-S", "-a" + present, ending}, staging_.path());
    EXPECT_EQ(ended.exit_status, 0) << ending;
    EXPECT_EQ(staging_.list(), "") << ending;
  }
}

// Without TMP, TEMP or TMPDIR the working directory takes the staging files; when it has gone
// there is no directory at all, and the files must not land in the root instead.
TEST_F(Delivery, NoDirectoryForStagingEndsWithFour) {
  std::string present = file("present.txt", "p");
  std::string gone = files_.path() + "/gone";
  // The staging folder named by TMP has gone, as has the working folder.
  std::string command = "mkdir " + gone + " && cd " + gone + " && rmdir " + gone + " && TMP=" +
                        gone + " exec " + ORVEL_BINARY + " -a" + present + " -h127.0.0.1 " +
                        recipient;
  OrvelResult result = run_orvel({.args = {"-c", command}, .program = "/bin/sh", .argv0 = "sh"});
  EXPECT_EQ(result.exit_status, 4);
  EXPECT_EQ(result.out, failure_lines(4, "作業ファイルが作れません。"));
}

// Memory running out while the body is encoded ends the run with 14, its line and no staging
// file left behind, instead of an abort.
TEST_F(Delivery, RunningOutOfMemoryEndsWithFourteen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
#endif
  // Each "=" grows to "=3D", so the encoded form of 40 MB needs room the limit does not give.
  std::string body_file = file("large.txt", std::string(40'000'000, '='));
  std::string present = file("present.txt", "p");
  SmtpRunOptions options;
  options.env = {{"TMP", staging_.path()}};
  options.address_space_limit_mb = 200;
  SmtpExchange exchange = run_orvel_against(
      accepting_smtp_script(1), {"-cuq", "-F" + body_file, "-a" + present, recipient}, options);
  EXPECT_EQ(exchange.orvel.exit_status, 14);
  EXPECT_EQ(exchange.orvel.out, failure_lines(14, "メモリーオーバーフロー。"));
  EXPECT_EQ(staging_.list(), "");
}

TEST_F(Delivery, ProgressLinesInInfoMode) {
  std::string spec = file("a", "1") + "," + file("b", "2");
  SmtpExchange exchange = send({"-i", "-F" + file("body.txt", "x\n"), "-a" + spec});
  std::string out =
      std::regex_replace(exchange.orvel.out, std::regex("\\([0-9]+\\.[0-9]{1,3}sec\\)"), "(T)");
  std::string expected = cp932(
      "#//メールヘッダー送信完了　　(T)....\n"
      "#//メール本文送信中　　　　　....\n"
      "#//メール本文送信完了　　　　(T)....\n"
      "#//メール添付ファイル(1  /2  )送信中　....\n"
      "#//メール添付ファイル(2  /2  )送信中　....\n"
      "#//メール添付ファイル送信完了(T)....\n");
  ASSERT_GE(out.size(), expected.size()) << out;
  EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
}

TEST_F(Delivery, IndependentMimeReaderSeesTheOriginalTextAndBytes) {
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<char>(i * 37 % 256));
  const std::string text = "こんにちは\n.\n会議は3時です。\nend";
  const struct {
    std::string option, locale;
  } modes[] = {{"-cj", "C"},  {"-cu8", "C"},      {"-cub", "C"},
               {"-cuq", "C"}, {"-cj", "C.UTF-8"}, {"-cub", "C.UTF-8"}};
  for (const auto& mode : modes) {
    std::string to_locale = mode.locale == "C" ? cp932(text) : text;
    std::string name = mode.locale == "C" ? cp932("資料.pdf") : "資料.pdf";
    std::string spec = file(name, binary) + "," + file("empty.bin", "");
    SmtpExchange exchange =
        send({mode.option, "-F" + file("body.txt", to_locale), "-a" + spec}, mode.locale);
    ParsedMessage parsed = parse_with_python(message_in_transcript(exchange.server.received));
    std::string label = mode.option + " " + mode.locale;
    EXPECT_EQ(parsed.body, text + "\n") << label;
    ASSERT_EQ(parsed.attachments.size(), 2u) << label;
    EXPECT_EQ(parsed.attachments[0].first, "資料.pdf") << label;
    EXPECT_EQ(parsed.attachments[0].second, binary) << label;
    EXPECT_EQ(parsed.attachments[1].first, "empty.bin") << label;
    EXPECT_EQ(parsed.attachments[1].second, "") << label;
    // The main header names the body's transfer encoding even on a multipart message; readers
    // note it and go on, as this one does.
    for (const std::string& defect : parsed.defects) {
      bool main_header_encoding = defect == "InvalidMultipartContentTransferEncodingDefect" &&
                                  (mode.option == "-cub" || mode.option == "-cuq");
      if (!main_header_encoding) ADD_FAILURE() << label << ": " << defect;
    }
  }
}

}  // namespace
