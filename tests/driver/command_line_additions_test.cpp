// Runs that work where people run orvel from scripts: the SMTP port given with -h, the body read
// from standard input, staging without a temporary folder named, and the code page under the C
// locale.
#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/orvel_process.h"
#include "support/orvel_smtp.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

const std::string option_error = "ERR-0017:オプション指定エラー。 \n\n";
const std::string utf8_warning =
    "orvel: arguments are read as code page 932 (Shift_JIS) under the C locale; set "
    "LANG=C.UTF-8 or ORVEL_CODEPAGE=UTF-8 to read them as UTF-8\n";

// A delivery to a fake server whose port only the command line knows: the settings file in the
// working directory names a port where nobody listens.
struct PortRun {
  OrvelResult orvel;
  FakeServerRecord server;
};
PortRun run_with_server_port(const std::string& host_prefix, const std::string& host_suffix,
                             std::vector<std::string> args, const std::string& ssl_lines = "") {
  FakeServer server(accepting_smtp_script(1));
  TempDir dir;
  std::string unused = std::to_string(unused_loopback_port());
  dir.write_file("orvel.ini", "[SMTP]\nSMTP_PORT=" + unused + "\n[SSL]\nSMTPS_PORT=" + unused +
                                  "\n" + ssl_lines);
  args.push_back(host_prefix + std::to_string(server.port()) + host_suffix);
  PortRun run;
  run.orvel = run_orvel({.args = args, .cwd = dir.path()});
  run.server = server.finish();
  return run;
}

TEST(ServerPort, HostColonPortReachesTheServerOnThatPort) {
  PortRun run = run_with_server_port("-h127.0.0.1:", "",
                                     {"-ftaro@example.com", "-sHello", "hanako@example.com"});
  EXPECT_EQ(run.orvel.exit_status, 0) << run.orvel.out;
  EXPECT_EQ(run.orvel.out, "");
  EXPECT_EQ(mask_times(run.server.received), ehlo_line() +
                                                 "MAIL FROM:<taro@example.com>\r\n"
                                                 "RCPT TO:<hanako@example.com>\r\n"
                                                 "DATA\r\n" +
                                                 plain_header() + "\r\n\r\n.\r\nQUIT\r\n");
}

TEST(ServerPort, TheLastHostWithoutAPortLeavesTheSettingsPort) {
  FakeServer server(accepting_smtp_script(1));
  TempDir dir;
  dir.write_file("orvel.ini", "[SMTP]\nSMTP_PORT=" + std::to_string(server.port()) + "\n");
  std::string unused = std::to_string(unused_loopback_port());
  OrvelResult result = run_orvel(
      {.args = {"-h127.0.0.1:" + unused, "-h127.0.0.1", "a@example.com"}, .cwd = dir.path()});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_TRUE(server.finish().script_completed);
}

TEST(ServerPort, BadPortsAreOptionErrorsWithHelp) {
  TempDir dir;
  for (const char* server :
       {"-hmail.example:", "-hmail.example:0", "-hmail.example:65536", "-hmail.example:25x",
        "-hmail.example:+25", "-h:25", "-h[::1]:", "-h[::1]:99999", "-hmail.example:0000025"}) {
    OrvelResult result = run_orvel({.args = {server, "a@example"}, .cwd = dir.path()});
    EXPECT_EQ(result.exit_status, 17) << server;
    EXPECT_TRUE(result.out.ends_with(cp932(option_error))) << server;
    EXPECT_NE(result.out.find(cp932("□ オプションパラメータ一覧")), std::string::npos) << server;
  }
}

// What -i shows as the mail server: the host text without a port, IPv6 literals as written.
TEST(ServerPort, HostTextKeepsIpv6LiteralsAsWritten) {
  TempDir dir;
  const std::pair<const char*, const char*> cases[] = {
      {"-h[::1]:2525", "[::1]"},
      {"-h[::1]", "[::1]"},
      {"-h::1", "::1"},
      {"-hfe80::1:25", "fe80::1:25"},
      {"-hmail.example:587", "mail.example"},
  };
  for (const auto& [server, host] : cases) {
    OrvelResult result = run_orvel({.args = {"-i", server, "a@example"}, .cwd = dir.path()});
    EXPECT_NE(result.out.find(cp932("#メールサーバ　　　　　：") + host + "\n"), std::string::npos)
        << server << "\n"
        << result.out;
  }
}

// The body as standard input delivers the same message as the same bytes in a body file.
TEST(BodyFromStandardInput, ReadsLikeABodyFile) {
  const std::string body = cp932("本文の一行目\r\n.ドットで始まる行\r\n") + "last line";
  for (const char* charset : {"-cj", "-cub"}) {
    TempDir files;
    std::string path = files.write_file("body.txt", body);
    SmtpExchange from_file =
        run_orvel_against(accepting_smtp_script(1), {charset, "-F" + path, "a@example.com"});
    FakeServer server(accepting_smtp_script(1));
    TempDir dir;
    dir.write_file("orvel.ini", "[SMTP]\nSMTP_PORT=" + std::to_string(server.port()) + "\n");
    OrvelResult from_stdin = run_orvel({.args = {charset, "-F-", "-h127.0.0.1", "a@example.com"},
                                        .cwd = dir.path(),
                                        .stdin_data = body});
    EXPECT_EQ(from_file.orvel.exit_status, 0);
    EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.out;
    EXPECT_EQ(mask_times(server.finish().received), mask_times(from_file.server.received))
        << charset;
  }
}

TEST(BodyFromStandardInput, InformationNamesStandardInput) {
  TempDir dir;
  OrvelResult result = run_orvel({.args = {"-i", "-F-", "-h127.0.0.1:1", "a@example"},
                                  .cwd = dir.path(),
                                  .stdin_data = "text\n"});
  EXPECT_NE(result.out.find(cp932("#本文ファイル          ：- [標準入力]\n")), std::string::npos)
      << result.out;
  EXPECT_EQ(result.exit_status, 8);
}

// A service or cron job runs in "/" with no TMP, TEMP or TMPDIR; /proc stands for such a folder
// that takes no files, even for root.
TEST(StagingDefault, AttachmentsAreStagedInTmpWhenNoFolderIsNamed) {
  TempDir files;
  std::string attachment = files.write_file("data.bin", "attached bytes");
  FakeServer server(accepting_smtp_script(1));
  OrvelResult result = run_orvel(
      {.args = {"-h127.0.0.1:" + std::to_string(server.port()), "-a" + attachment, "a@example.com"},
       .cwd = "/proc"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_NE(server.finish().received.find("YXR0YWNoZWQgYnl0ZXM="), std::string::npos);
  // A named folder still comes first.
  result = run_orvel({.args = {"-h127.0.0.1:1", "-a" + attachment, "a@example.com"},
                      .env = {{"TMPDIR", "/proc"}},
                      .cwd = files.path()});
  EXPECT_EQ(result.exit_status, 4);
}

struct CodePageRun {
  OrvelResult orvel;
  std::string subject;  // the Subject field as sent
};
CodePageRun send_subject(const std::string& subject,
                         std::vector<std::pair<std::string, std::string>> env,
                         std::vector<std::string> more_args = {}) {
  more_args.push_back("-s" + subject);
  more_args.push_back("a@example.com");
  SmtpExchange exchange =
      run_orvel_against(accepting_smtp_script(1), more_args, {.env = std::move(env)});
  return {exchange.orvel, header_field(exchange.server.received, "Subject")};
}

TEST(CodePage, UnderTheCLocaleUtf8ArgumentsAreNamedOnce) {
  const std::string utf8_subject = "日本語の件名";
  CodePageRun plain = send_subject(utf8_subject, {{"LC_ALL", "C"}}, {"-f差出人 <t@example.com>"});
  EXPECT_EQ(plain.orvel.exit_status, 0);
  EXPECT_EQ(plain.orvel.out, "");
  EXPECT_EQ(plain.orvel.err, utf8_warning);

  CodePageRun posix = send_subject(utf8_subject, {{"LC_ALL", "POSIX"}});
  EXPECT_EQ(posix.orvel.err, utf8_warning);

  // Nothing to say: code page 932 text, ASCII, a silent run, a UTF-8 locale, a chosen code page.
  EXPECT_EQ(send_subject(cp932(utf8_subject), {{"LC_ALL", "C"}}).orvel.err, "");
  EXPECT_EQ(send_subject("Hello", {{"LC_ALL", "C"}}).orvel.err, "");
  EXPECT_EQ(send_subject(utf8_subject, {{"LC_ALL", "C"}}, {"-S"}).orvel.err, "");
  EXPECT_EQ(send_subject(utf8_subject, {{"LC_ALL", "C.UTF-8"}}).orvel.err, "");
  EXPECT_EQ(send_subject(utf8_subject, {{"LC_ALL", "C"}, {"ORVEL_CODEPAGE", "CP932"}}).orvel.err,
            "");
}

TEST(CodePage, OrvelCodepageOverridesTheLocale) {
  const std::string utf8_subject = "日本語の件名";
  const std::string expected = send_subject(utf8_subject, {{"LC_ALL", "C.UTF-8"}}).subject;
  ASSERT_EQ(expected, send_subject(cp932(utf8_subject), {{"LC_ALL", "C"}}).subject);

  CodePageRun utf8 = send_subject(utf8_subject, {{"LC_ALL", "C"}, {"ORVEL_CODEPAGE", "UTF-8"}});
  EXPECT_EQ(utf8.subject, expected);
  EXPECT_EQ(utf8.orvel.err, "");
  CodePageRun cp =
      send_subject(cp932(utf8_subject), {{"LC_ALL", "C.UTF-8"}, {"ORVEL_CODEPAGE", "CP932"}});
  EXPECT_EQ(cp.subject, expected);
  // Any other value leaves the choice to the locale.
  CodePageRun other =
      send_subject(utf8_subject, {{"LC_ALL", "C.UTF-8"}, {"ORVEL_CODEPAGE", "EUC-JP"}});
  EXPECT_EQ(other.subject, expected);
}

}  // namespace
