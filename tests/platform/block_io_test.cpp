#include "platform/block_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

// Special files in a fresh directory, beside a regular one.
class SpecialFiles : public testing::Test {
 protected:
  void SetUp() override {
    regular_ = dir_.write_file("regular.txt", "line\n");
    fifo_ = dir_.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0) << std::strerror(errno);
    socket_path_ = dir_.path() + "/socket";
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path_.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener_, 1), 0);
    ASSERT_EQ(symlink(regular_.c_str(), (dir_.path() + "/to-regular").c_str()), 0);
    ASSERT_EQ(symlink(fifo_.c_str(), (dir_.path() + "/to-fifo").c_str()), 0);
  }
  void TearDown() override {
    if (listener_ >= 0) ::close(listener_);
  }
  // Everything that must be refused as if it did not exist.
  std::vector<std::string> refused() const {
    return {fifo_,       dir_.path() + "/to-fifo", socket_path_, dir_.path(), "/dev/zero",
            "/dev/null", dir_.path() + "/missing"};
  }

  TempDir dir_;
  std::string regular_, fifo_, socket_path_;
  int listener_ = -1;
};

// Run in a child with an alarm, so that an open that blocks fails the test instead of hanging it.
#define EXPECT_FINISHES_AT_ONCE(statement) \
  EXPECT_EXIT(                             \
      {                                    \
        alarm(5);                          \
        statement;                         \
        _exit(0);                          \
      },                                   \
      testing::ExitedWithCode(0), "")

TEST_F(SpecialFiles, OnlyRegularFilesOpen) {
  for (const std::string& path : {regular_, dir_.path() + "/to-regular"}) {
    FileHandle file = open_for_reading(path);
    ASSERT_NE(file, no_file) << path;
    // Reads of the file block as usual: nothing of the careful open is left on it.
    EXPECT_EQ(fcntl(file, F_GETFL) & O_NONBLOCK, 0);
    char buffer[16];
    EXPECT_EQ(read_block(file, buffer, sizeof buffer), 5);
    EXPECT_TRUE(close_file(file));
  }
  for (const std::string& path : refused()) {
    EXPECT_FINISHES_AT_ONCE(if (open_for_reading(path) != no_file) _exit(1)) << path;
  }
}

TEST_F(SpecialFiles, EveryReaderRefusesWhatIsNotARegularFile) {
  EXPECT_TRUE(file_is_readable(regular_));
  EXPECT_EQ(readable_file_size(regular_), 5);
  for (const std::string& path : refused()) {
    EXPECT_FINISHES_AT_ONCE({
      TextFile text;
      if (file_is_readable(path) || readable_file_size(path) || read_whole_file(path) ||
          open_text_file(text, path)) {
        _exit(1);
      }
    }) << path;
  }
}

}  // namespace
