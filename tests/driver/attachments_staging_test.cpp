/*
 * Tests attachment staging. StagedAttachments::stage splits a comma list, checks every path,
 * builds header names for the charset, and base64-encodes each file into a staging file in the TMP
 * directory. The tests check the names, order, modes and cleanup of those files after failures,
 * replacement and termination signals. The StagingRun fixture gives each test its own staging
 * directory through TMP and a separate source directory. Free-standing tests cover splitting,
 * display names, "~" expansion, file and boundary naming, and the choice of temporary directory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/attachments.h"
#include "platform/codepage.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace {

// Each test stages into a directory of its own, named by TMP, with fresh run settings.
class StagingRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Splitting and name handling depend on lead bytes, so the code page is fixed before any
    // staging.
    set_code_page(CodePage::cp932);
    // The third argument 1 overwrites any TMP the runner already has.
    setenv("TMP", staging_dir_.path().c_str(), 1);
  }
  // Keeps this test's directory, which is removed with the fixture, from staying in TMP for later
  // tests.
  void TearDown() override { unsetenv("TMP"); }

  std::string source(const std::string& name, const std::string& content) {
    return sources_.write_file(name, content);
  }
  std::string staged_files() const { return staging_dir_.list(); }

  // Uses charset_ as it is at the call, so tests change it before staging.
  void stage_attachments(const std::string& spec) { staged_.stage(spec, charset_); }
  const Staging& staging() const { return staged_.staging(); }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const StagedAttachment& a : staging().attachments) names.push_back(a.header_name);
    return names;
  }
  std::vector<std::string> staging_paths() const {
    std::vector<std::string> paths;
    for (const StagedAttachment& a : staging().attachments) paths.push_back(a.staging_path);
    return paths;
  }

  TempDir staging_dir_;
  TempDir sources_;
  Charset charset_ = Charset::iso2022jp;
  // Declared after the TempDirs, so it is destroyed before they are.
  StagedAttachments staged_;
};

// Uppercase hex without leading zeros, e.g. 0x5E8 gives "5E8", to match the tail of a staging
// file's stem.
std::string hex(unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lX", value);
  return text;
}

TEST_F(StagingRun, StagesEveryEntryInOrderSkippingEmptyOnes) {
  std::string a = source("a.txt", "abc");
  std::string b = source("b.bin", std::string(57, 'x'));
  // Leading, doubled and trailing commas make empty entries, which are skipped, leaving two.
  stage_attachments("," + a + ",," + b + ",");

  const Staging& run = staging();
  ASSERT_EQ(run.attachments.size(), 2u);
  EXPECT_EQ(run.attachments[0].source_path, a);
  EXPECT_EQ(run.attachments[1].source_path, b);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.bin"}));
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.temp_dir, staging_dir_.path());
  EXPECT_TRUE(run.boundary.starts_with("------_7356"));
  EXPECT_TRUE(run.boundary.ends_with("QWEORfsdEYfi_MULTIPART_MIXED_"));
  std::vector<std::string> temp_files = staging_paths();

  ASSERT_EQ(temp_files.size(), 2u);
  // Drops the six characters "-0.tmp", e.g. "/d/~SABC-0.tmp" gives "/d/~SABC", which both files
  // must share.
  std::string stem = temp_files[0].substr(0, temp_files[0].size() - 6);
  EXPECT_TRUE(stem.starts_with(staging_dir_.path() + "/~S")) << stem;
  EXPECT_TRUE(stem.ends_with(hex(static_cast<unsigned long>(getpid())))) << stem;
  EXPECT_EQ(temp_files[0], stem + "-0.tmp");
  EXPECT_EQ(temp_files[1], stem + "-1.tmp");
  EXPECT_EQ(read_file(temp_files[0]), "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n");
  struct stat info {};
  ASSERT_EQ(stat(temp_files[1].c_str(), &info), 0);
  // Staging files are readable and writable by the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StagingRun, DisplayNamesTakeHeaderFormForTheCharset) {
  std::string report = source("\x8e\x91\x97\xbf.pdf", "x");     // 資料.pdf
  std::string table = source("\x88\xea\x97\x97\x95\x5c", "y");  // 一覧表: last trail byte 0x5C
  charset_ = Charset::utf8;
  stage_attachments(report + "," + table);
  EXPECT_EQ(names()[0], "=?utf-8?B?6LOH5paZLnBkZg==?=");
  EXPECT_EQ(names()[1], "=?utf-8?B?5LiA6Kan6KGo?=");

  charset_ = Charset::iso2022jp;
  // An ASCII name keeps its plain form even for ISO-2022-JP, and an empty source still stages.
  stage_attachments(source("\x82\xa0", "z") + "," + source("Report 3", ""));  // あ
  EXPECT_EQ(names(), (std::vector<std::string>{"=?ISO-2022-JP?B?GyRCJCIbKEo=?=", "Report 3"}));
}

TEST_F(StagingRun, EmptyValueMakesMultipartWithoutFiles) {
  stage_attachments("");
  EXPECT_TRUE(staging().complete);
  EXPECT_TRUE(staging().attachments.empty());
  EXPECT_EQ(staged_files(), "");
}

TEST_F(StagingRun, SecondValueReplacesTheFirst) {
  // Within the same millisecond both stagings want the same file name: the first one's file must
  // be gone before the second creates its own.
  stage_attachments(source("first.txt", "1"));
  stage_attachments(source("second.txt", "2"));
  ASSERT_EQ(staging().attachments.size(), 1u);
  EXPECT_EQ(staging().attachments[0].source_path, sources_.path() + "/second.txt");
  EXPECT_EQ(names(), (std::vector<std::string>{"second.txt"}));
  EXPECT_EQ(read_file(staging_paths().at(0)), "Content-Transfer-Encoding: base64\r\n\r\nMg==\r\n");
  EXPECT_EQ(staged_files().find(' '), std::string::npos) << "first staging file left behind";
}

// Every entry is checked before any file is created, so the present first entry leaves nothing
// behind.
TEST_F(StagingRun, MissingEntryFailsWithThreeBeforeAnyStagingFile) {
  std::string spec = source("present.txt", "p") + "," + sources_.path() + "/absent.txt";
  EXPECT_EQ(failure_of([&] { stage_attachments(spec); }), ResultCode::attachment_missing);
  EXPECT_EQ(failure_of([&] { stage_attachments(sources_.path()); }), ResultCode::attachment_missing)
      << "a directory is no attachment";
  EXPECT_EQ(staged_files(), "");
}

TEST_F(StagingRun, StagingFileThatCannotBeCreatedFailsWithFour) {
  std::string spec = source("a.txt", "a");
  // Points TMP below the fixture's directory at a folder that doesn't exist.
  setenv("TMP", (staging_dir_.path() + "/no-such-directory").c_str(), 1);
  EXPECT_EQ(failure_of([&] { stage_attachments(spec); }), ResultCode::work_file_failed);
}

TEST_F(StagingRun, TildePathIsCheckedAsWrittenButEncodedFromTheTemporaryDirectory) {
  // "~/data.bin" exists below the working directory, not in the temporary directory: the check
  // passes, the encoding fails, and the staging file made for it is gone afterwards.
  source("~/data.bin", "d");
  std::string ok = source("ok.txt", "o");
  // The working directory is restored after each chdir, so nothing keeps running from sources_,
  // which is removed at teardown.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(sources_.path().c_str()), 0);
  ResultCode code = failure_of([&] { stage_attachments(ok + ",~/data.bin"); });
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(code, ResultCode::encode_failed);
  EXPECT_EQ(staged_files(), "");

  // The file now exists where "~/" expands, in the staging directory, so the same entry now
  // encodes.
  staging_dir_.write_file("data.bin", "abc");
  ASSERT_EQ(chdir(sources_.path().c_str()), 0);
  stage_attachments("~/data.bin");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(read_file(staging_paths().at(0)), "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n");
}

TEST_F(StagingRun, TerminationSignalsDeleteStagedFiles) {
  std::string spec = source("a.txt", "a") + "," + source("b.txt", "b");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // The block runs in a child process: 98 means staging didn't make both files, and 97 means the
    // signal didn't kill it. Only death by that signal passes, and the parent then finds the
    // child's files gone.
    EXPECT_EXIT(
        {
          stage_attachments(spec);
          if (staging_paths().size() != 2) _exit(98);
          raise(signal_number);
          _exit(97);
        },
        ::testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(staged_files(), "") << strsignal(signal_number);
  }
}

TEST(StagingNames, PathsSplitsAndNumbers) {
  set_code_page(CodePage::cp932);
  EXPECT_EQ(split_skipping_empty("a.txt,,b.txt", ','),
            (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(split_skipping_empty(",,", ','), std::vector<std::string>{});
  // A lead byte takes only a byte that can follow it: "," never can, so it still separates, and
  // a stray lead byte cannot glue two names together.
  EXPECT_EQ(split_skipping_empty("\x81,b,c", ','), (std::vector<std::string>{"\x81", "b", "c"}));
  EXPECT_EQ(split_skipping_empty("\x95\x5C,\x95\x5C", ','),
            (std::vector<std::string>{"\x95\x5C", "\x95\x5C"}));

  EXPECT_EQ(display_name_of("dir/sub/name.txt"), "name.txt");
  EXPECT_EQ(display_name_of("name.txt"), "name.txt");
  // A backslash is not a path separator here, so the whole text is the name.
  EXPECT_EQ(display_name_of("dir\\name.txt"), "dir\\name.txt");
  // The slash is the separator; everything after it is the name, its last byte included.
  EXPECT_EQ(display_name_of("dir/\x88\xea\x97\x97\x95\x5c"), "\x88\xea\x97\x97\x95\x5c");

  EXPECT_EQ(expand_temp_prefix("~/report.pdf", "/var/tmp"), "/var/tmp/report.pdf");
  // A leading "~" is replaced even without a following slash, so no separator is inserted.
  EXPECT_EQ(expand_temp_prefix("~report.pdf", "/var/tmp"), "/var/tmpreport.pdf");
  // A "~" anywhere but first is left alone.
  EXPECT_EQ(expand_temp_prefix("a~/report.pdf", "/var/tmp"), "a~/report.pdf");

  EXPECT_EQ(staging_file_name("/tmp", 0x1A2B3C, 0x5E8, 0), "/tmp/~S1A2B3C5E8-0.tmp");
  // Hex fields are unpadded (0 gives "0") and the index is written in decimal.
  EXPECT_EQ(staging_file_name("/t", 0, 0xABCDEF, 12), "/t/~S0ABCDEF-12.tmp");
  EXPECT_EQ(boundary_for_tick(123456), "------_7356123456QWEORfsdEYfi_MULTIPART_MIXED_");
  // 0xFFFFFFFF comes out as "-1", so the tick is written as a signed 32-bit number.
  EXPECT_EQ(boundary_for_tick(0xFFFFFFFF), "------_7356-1QWEORfsdEYfi_MULTIPART_MIXED_");
}

TEST(StagingNames, TemporaryDirectoryFromTheEnvironment) {
  // An empty TMP counts as unset, so TEMP is chosen. The order is TMP, then TEMP, then TMPDIR,
  // then /tmp.
  setenv("TMP", "", 1);
  setenv("TEMP", "/from-temp", 1);
  setenv("TMPDIR", "/from-tmpdir", 1);
  EXPECT_EQ(choose_temp_dir(), "/from-temp");
  unsetenv("TEMP");
  EXPECT_EQ(choose_temp_dir(), "/from-tmpdir");
  setenv("TMP", "/from-tmp", 1);
  EXPECT_EQ(choose_temp_dir(), "/from-tmp");
  unsetenv("TMP");
  unsetenv("TMPDIR");
  // Neither the folder a service starts in nor the one a test runs in, but /tmp.
  EXPECT_EQ(choose_temp_dir(), "/tmp");
}

}  // namespace
