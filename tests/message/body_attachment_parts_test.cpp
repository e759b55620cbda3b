#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <regex>
#include <string>

#include "driver/attachments.h"
#include "driver/run_settings.h"
#include "message/body.h"
#include "message_wire.h"
#include "platform/clock.h"
#include "protocol/smtp_session.h"
#include "support/temp_dir.h"

namespace {

class AttachmentParts : public testing::Test {
 protected:
  void SetUp() override {
    reset_run_settings();
    setenv("TMP", staging_dir_.path().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMP"); }

  void stage(std::initializer_list<std::pair<std::string, std::string>> files) {
    std::string spec;
    for (const auto& [name, content] : files) spec += sources_.write_file(name, content) + ",";
    stage_attachments(spec);
  }

  TempDir staging_dir_;
  TempDir sources_;
};

TEST_F(AttachmentParts, PartsBetweenBoundariesWithStagedContent) {
  stage({{"report.pdf", "abc"}, {"empty", ""}});
  const std::string& b = run_settings.boundary;
  EXPECT_EQ(wire_bytes(send_attachment_parts),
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
    run_settings.charset = c.charset;
    run_settings.html_attach = 1;
    stage({{c.name, "<p>"}});
    EXPECT_NE(wire_bytes(send_attachment_parts).find("\r\n" + c.type_line), std::string::npos)
        << c.name;
    run_settings.html_attach = 0;
    EXPECT_NE(wire_bytes(send_attachment_parts).find("Content-Type: application/octet-stream;"),
              std::string::npos)
        << c.name;
  }
}

TEST_F(AttachmentParts, DebugTraceShowsTheStagingFileInPiecesOf16383) {
  stage({{"big.bin", std::string(40000, '\x5a')}});
  std::string staged = read_file(run_settings.temp_files.at(0));
  run_settings.debug_mode = 1;
  testing::internal::CaptureStdout();
  std::string sent = wire_bytes(send_attachment_parts);
  std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(sent.find(staged), std::string::npos);
  std::string pieces;
  for (std::size_t at = 0; at < staged.size(); at += 16383) {
    pieces += "Send: " + staged.substr(at, 16383);
  }
  EXPECT_NE(trace.find("Send: big.binSend: \"\r\n" + pieces + "Send: \r\n"), std::string::npos)
      << trace.substr(0, 400);
}

TEST_F(AttachmentParts, ProgressLinesInInfoMode) {
  stage({{"a", "1"}, {"b", "2"}});
  run_settings.info_mode = 1;
  session_start_tick = tick_count_ms();
  testing::internal::CaptureStdout();
  wire_bytes(send_attachment_parts);
  std::string out = testing::internal::GetCapturedStdout();
  // Code page 932 bytes of the fixed texts.
  const std::string sending = "\x91\x97\x90\x4d\x92\x86\x81\x40....\n";
  EXPECT_TRUE(
      std::regex_match(out, std::regex("#//\\S+\\(1  /2  \\)" + sending + "#//\\S+\\(2  /2  \\)" +
                                       sending + "#//\\S+\\(0\\.[0-9]{1,3}sec\\)....\n")))
      << out;
}

TEST_F(AttachmentParts, MissingStagingFileEndsWithTwoAfterNotFound) {
  stage({{"a", "1"}});
  std::string staged = run_settings.temp_files.at(0);
  std::remove(staged.c_str());
  std::string out_path = sources_.path() + "/stdout.txt";
  run_settings.silent = 1;
  EXPECT_EXIT(
      {
        if (std::freopen(out_path.c_str(), "w", stdout) == nullptr) _exit(99);
        wire_bytes(send_attachment_parts);
      },
      testing::ExitedWithCode(2), "");
  EXPECT_EQ(read_file(out_path), "not found " + staged + "\r\n");
}

}  // namespace
