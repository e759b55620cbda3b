/*
 * Stages source files through StagedAttachments, then runs send_attachment_parts on a connection
 * whose bytes wire_bytes captures as a string. The fixture picks code page 932, points TMP at a
 * temporary directory and writes the source files into another. The tests check the MIME parts
 * between boundaries, the choice of the HTML content type, the pieces shown in the debug trace,
 * the info-mode progress lines, and the failure raised when a staging file has vanished.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <regex>
#include <string>

#include "core/failure.h"
#include "driver/attachments.h"
#include "message/body.h"
#include "message_wire.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

namespace {

class AttachmentParts : public testing::Test {
 protected:
  void SetUp() override {
    use_code_page_932();
    // TMP points at staging_dir_ for this test only; TearDown removes the variable so later tests
    // do not inherit it.
    setenv("TMP", staging_dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMP"); }

  // Writes each file into sources_ and joins the returned paths with commas, a trailing comma
  // included; the staging uses the charset in options_ at the time of the call, so a test must set
  // the charset before staging.
  void stage(std::initializer_list<std::pair<std::string, std::string>> files) {
    std::string spec;
    for (const auto& [name, content] : files) spec += sources_.write_file(name, content) + ",";
    staged_.stage(spec, options_.charset);
  }

  // Each call sends all the parts again from the current staging, so one staging can be sent under
  // several option settings.
  std::string parts(bool trace = false) {
    return wire_bytes(
        [&](Connection& to) {
          send_attachment_parts(to, {options_, staged_.staging(), start_tick_});
        },
        trace);
  }

  const std::string& first_staging_path() const {
    return staged_.staging().attachments.at(0).staging_path;
  }

  TempDir staging_dir_;
  TempDir sources_;
  Options options_;
  StagedAttachments staged_;
  // Stays 0 unless a test sets it; the info-mode test sets it to the current tick so the elapsed
  // time shown is under a second.
  std::uint32_t start_tick_ = 0;
};

// Each part starts with CR LF and the boundary line; "abc" is sent as its base64 form YWJj, the
// empty file leaves an empty body line, and the last boundary ends with "--".
TEST_F(AttachmentParts, PartsBetweenBoundariesWithStagedContent) {
  stage({{"report.pdf", "abc"}, {"empty", ""}});
  const std::string& b = staged_.staging().boundary;
  EXPECT_EQ(parts(),
            "\r\n"
            "--" +
                b +
                "\r\n"
                "Content-Type: application/octet-stream; name=\"report.pdf\"\r\n"
                "Content-Disposition: attachment;\r\n filename=\"report.pdf\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n"
                "\r\n"
                "--" +
                b +
                "\r\n"
                "Content-Type: application/octet-stream; name=\"empty\"\r\n"
                "Content-Disposition: attachment;\r\n filename=\"empty\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n\r\n"
                "\r\n"
                "--" +
                b + "--\r\n");
}

// The HTML type is chosen only for names ending in lowercase ".htm" or ".html"; upper case,
// "htmlx" or a bare "html" fall back to octet-stream, and with UTF-8 the name is sent as an
// encoded word.
TEST_F(AttachmentParts, HtmlTypeOnlyForLowerCaseHtmAndHtml) {
  const struct {
    Charset charset;
    const char* name;
    std::string type_line;
  } cases[] = {
      {Charset::iso2022jp, "index.html",
       "Content-Type: text/html;charset=ISO-2022-JP; name=\"index.html\"\r\n"},
      {Charset::iso2022jp, "a.b.htm",
       "Content-Type: text/html;charset=ISO-2022-JP; name=\"a.b.htm\"\r\n"},
      {Charset::utf8, "index.html",
       "Content-Type: text/html;charset=utf8; name=\"=?utf-8?B?aW5kZXguaHRtbA==?=\"\r\n"},
      {Charset::iso2022jp, "INDEX.HTML",
       "Content-Type: application/octet-stream; name=\"INDEX.HTML\"\r\n"},
      {Charset::iso2022jp, "page.htmlx",
       "Content-Type: application/octet-stream; name=\"page.htmlx\"\r\n"},
      {Charset::iso2022jp, "html", "Content-Type: application/octet-stream; name=\"html\"\r\n"},
  };
  for (const auto& c : cases) {
    options_.charset = c.charset;
    options_.html_attach = true;
    stage({{c.name, "<p>"}});
    EXPECT_NE(parts().find("\r\n" + c.type_line), std::string::npos) << c.name;
    options_.html_attach = false;
    // With html_attach off, the same staged file is always sent as octet-stream.
    EXPECT_NE(parts().find("Content-Type: application/octet-stream;"), std::string::npos) << c.name;
  }
}

TEST_F(AttachmentParts, DebugTraceShowsTheStagingFileInPiecesOf16383) {
  stage({{"big.bin", std::string(40000, '\x5a')}});
  std::string staged = read_file(first_staging_path());
  testing::internal::CaptureStdout();
  std::string sent = parts(true);
  std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(sent.find(staged), std::string::npos);
  std::string pieces;
  // The expected trace shows the staging file in pieces of 16383 bytes, the last one holding
  // whatever remains.
  for (std::size_t at = 0; at < staged.size(); at += 16383) {
    pieces += "Send: " + staged.substr(at, 16383);
  }
  EXPECT_NE(trace.find("Send: big.binSend: \"\r\n" + pieces + "Send: \r\n"), std::string::npos)
      << trace.substr(0, 400);
}

TEST_F(AttachmentParts, ProgressLinesInInfoMode) {
  stage({{"a", "1"}, {"b", "2"}});
  options_.info_mode = true;
  start_tick_ = tick_count_ms();
  testing::internal::CaptureStdout();
  parts();
  std::string out = testing::internal::GetCapturedStdout();
  // Code page 932 bytes of the fixed texts.
  const std::string sending = "\x91\x97\x90\x4d\x92\x86\x81\x40....\n";
  // The pattern expects two progress lines with padded index and count, each followed by the fixed
  // text, then an elapsed-time line of under one second.
  EXPECT_TRUE(
      std::regex_match(out, std::regex("#//\\S+\\(1  /2  \\)" + sending + "#//\\S+\\(2  /2  \\)" +
                                       sending + "#//\\S+\\(0\\.[0-9]{1,3}sec\\)....\n")))
      << out;
}

TEST_F(AttachmentParts, MissingStagingFileFailsWithTwoAfterNotFound) {
  stage({{"a", "1"}});
  std::string staged = first_staging_path();
  // The staging file is removed after staging, so the send finds it missing.
  std::remove(staged.c_str());
  testing::internal::CaptureStdout();
  // Starting from success makes the check fail if no Failure is thrown.
  ResultCode code = ResultCode::success;
  try {
    parts();
  } catch (const Failure& failure) {
    code = failure.code;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "not found " + staged + "\r\n");
  EXPECT_EQ(code, ResultCode::body_file_missing);
}

}  // namespace
