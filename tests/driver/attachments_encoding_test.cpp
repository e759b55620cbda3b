#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "driver/attachments.h"
#include "encoding/base64.h"
#include "support/temp_dir.h"

namespace {

// What a staging file must hold for the data, built independently of the staging encoder: the
// base64 text cut into lines of 76, each ended by CR LF, and the final CR LF that stands alone
// when the last line is full (or there is no data).
std::string expected_staging(const std::string& data) {
  std::string text = base64_encode(data);
  std::string out = "Content-Transfer-Encoding: base64\r\n\r\n";
  for (std::size_t at = 0; at < text.size(); at += 76) out += text.substr(at, 76) + "\r\n";
  if (data.size() % 57 == 0) out += "\r\n";
  return out;
}

std::string staged_content_of(const TempDir& dir, const std::string& data) {
  std::string source = dir.write_file("source.bin", data);
  std::string staged = dir.path() + "/staged.tmp";
  FileHandle staging = create_exclusive(staged);
  EXPECT_NE(staging, no_file);
  EXPECT_EQ(encode_attachment_file(source, "", staging), EncodeOutcome::done);
  close_file(staging);
  std::string content = read_file(staged);
  std::remove(staged.c_str());
  return content;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(static_cast<unsigned>(size));
  std::string data(size, '\0');
  for (char& byte : data) byte = static_cast<char>(generator());
  return data;
}

TEST(EncodeBase64Group, PadsShortGroupsWithZeroBits) {
  const unsigned char ff[] = {0xFF, 0xFF, 0xFF};
  const unsigned char abc[] = {'a', 'b', 'c'};
  struct Case {
    int count;
    const unsigned char* bytes;
    std::string expected;
  } cases[] = {{1, ff, "/w=="},  {2, ff, "//8="},  {3, ff, "////"},
               {1, abc, "YQ=="}, {2, abc, "YWI="}, {3, abc, "YWJj"}};
  for (const Case& c : cases) {
    auto group = encode_base64_group(c.count, c.bytes);
    EXPECT_EQ(std::string(group.begin(), group.end()), c.expected) << c.count;
  }
}

TEST(EncodeAttachmentFile, WritesExactStagingContent) {
  TempDir dir;
  EXPECT_EQ(staged_content_of(dir, "abc"), "Content-Transfer-Encoding: base64\r\n\r\nYWJj\r\n");
  EXPECT_EQ(staged_content_of(dir, ""), "Content-Transfer-Encoding: base64\r\n\r\n\r\n");
  EXPECT_EQ(staged_content_of(dir, "\xFF"), "Content-Transfer-Encoding: base64\r\n\r\n/w==\r\n");
  std::string line57 = staged_content_of(dir, std::string(57, 'x'));
  EXPECT_EQ(line57, expected_staging(std::string(57, 'x')));
  EXPECT_TRUE(line57.ends_with("\r\n\r\n"));
  std::string line58 = staged_content_of(dir, std::string(58, 'x'));
  EXPECT_TRUE(line58.ends_with("\r\neA==\r\n")) << line58;
}

TEST(EncodeAttachmentFile, SizesAroundEveryBoundary) {
  TempDir dir;
  // Line (57) and group (3) boundaries, and the block boundaries of the streaming encoder.
  const std::size_t block = 2048 * 57;
  for (std::size_t size : {1u, 2u, 56u, 114u, 115u, 1000u, 116735u, 116736u, 116737u,
                           static_cast<unsigned>(2 * block + 58)}) {
    std::string data = random_bytes(size);
    EXPECT_EQ(staged_content_of(dir, data), expected_staging(data)) << size;
  }
}

TEST(EncodeAttachmentFile, ReportsWhatFailed) {
  TempDir dir;
  FileHandle staging = create_exclusive(dir.path() + "/staged.tmp");
  EXPECT_EQ(encode_attachment_file(dir.path() + "/missing", "", staging),
            EncodeOutcome::attachment_unreadable);
  EXPECT_EQ(encode_attachment_file(dir.path(), "", staging), EncodeOutcome::attachment_unreadable);
  close_file(staging);

  // A full disk must not leave a shortened attachment that looks whole.
  int full_disk = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full_disk, 0);
  std::string source = dir.write_file("source.bin", std::string(200000, 'x'));
  EXPECT_EQ(encode_attachment_file(source, "", full_disk), EncodeOutcome::staging_write_failed);
  close(full_disk);
}

}  // namespace
