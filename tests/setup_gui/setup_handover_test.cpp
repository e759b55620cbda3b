// Setup mode across programs: orvel without arguments hands over to orvel-setup when there is a
// display, and the console menu of either program edits orvel's settings file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

// The prompt both programs print before reading a menu number; answer() and read_until() match it
// byte for byte, so it must equal the programs' output exactly.
const std::string menu_prompt = "番号を入力し、[Enter]キーを押して下さい。:";

// The arguments of a running process, NUL-separated.
std::string command_line_of(pid_t pid) {
  // After an exec the same pid shows the new program's argv here, with NULs between the arguments,
  // so polling this path shows whether orvel has handed over.
  std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  return read_file(path);
}

// A listening socket named by WAYLAND_DISPLAY under XDG_RUNTIME_DIR counts as a display. The test
// waits for the same pid to run orvel-setup with orvel's canonical path and name, then for its
// title sequence.
TEST(SetupHandover, WithADisplayOrvelBecomesTheDialogAndTellsItsPath) {
  TempDir dir;
  // A display that answers: a listening socket where a Wayland compositor's would be.
  int display = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir.path() + "/wayland-test";
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  // Only bind and listen are needed for a client's connect to succeed. Nothing accepts, and the
  // backlog of 4 holds the pending connection.
  ASSERT_EQ(bind(display, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(display, 4), 0);
  OrvelInvocation invocation;
  invocation.cwd = dir.path();
  invocation.env = {{"WAYLAND_DISPLAY", "wayland-test"},
                    {"XDG_RUNTIME_DIR", dir.path()},
                    {"QT_QPA_PLATFORM", "offscreen"}};
  PtySession terminal(invocation);
  // The explicit lengths keep the embedded NULs, which the char-pointer constructor would stop at.
  // "orvel-setup" (11) plus NUL (1) plus "--program-path=" (15) gives 27; NUL,
  // "--program-name=orvel" (20) and NUL give 22.
  std::string expected = std::string("orvel-setup\0--program-path=", 27) +
                         std::filesystem::canonical(ORVEL_BINARY).string() +
                         std::string("\0--program-name=orvel\0", 22);
  std::string seen;
  // At most 500 polls of 10 ms, about five seconds, ending early once the command line matches.
  for (int i = 0; i < 500 && seen != expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = command_line_of(terminal.pid());
  }
  EXPECT_EQ(seen, expected);
  // The window title is set by ESC ] 0 ; text BEL, so reading up to the BEL byte yields exactly
  // that sequence.
  EXPECT_EQ(terminal.read_until("\007"), "\033]0;ORVEL\007");
  // The dialog is stopped by SIGTERM and reaped before the display socket is closed.
  kill(terminal.pid(), SIGTERM);
  terminal.wait_for_exit();
  close(display);
}

// The copy sits alone in the temporary directory, so there is no orvel-setup beside it. Even with
// DISPLAY set, the console menu must come up at once.
TEST(SetupHandover, WithoutTheDialogProgramTheMenuRunsAtOnce) {
  TempDir dir;
  std::string lone_orvel = dir.path() + "/orvel";
  std::filesystem::copy_file(ORVEL_BINARY, lone_orvel);
  OrvelInvocation invocation;
  invocation.program = lone_orvel;
  invocation.cwd = dir.path();
  invocation.env = {{"DISPLAY", ":99"}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
  PtySession terminal(invocation);
  // Answers the first prompt with 2; the next read up to the prompt then returns the menu that
  // choice prints.
  terminal.answer(menu_prompt, "2");
  std::string menu = terminal.read_until(menu_prompt);
  // No file anywhere: the one beside the program is where the menu saves.
  EXPECT_NE(menu.find("(20) - セーブ終了            [" + dir.path() + "/orvel.ini]\n"),
            std::string::npos)
      << menu;
  // Closing the terminal input ends the menu, which must still exit with 0.
  terminal.end_input();
  EXPECT_EQ(terminal.wait_for_exit(), 0);
}

// Runs orvel-setup with no display variable, pointing --program-path into bin. Choosing 2, then
// 20, then confirming with y must write the settings file beside that path, with the SMTP port at
// 25.
TEST(SetupHandover, TheDialogProgramWithoutADisplayEditsOrvelsFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/bin");
  std::filesystem::create_directories(dir.path() + "/windows");
  OrvelInvocation invocation;
  invocation.program = ORVEL_SETUP_BINARY;
  invocation.argv0 = "orvel-setup";
  invocation.args = {"--program-path=" + dir.path() + "/bin/orvel", "--program-name=orvel"};
  invocation.cwd = dir.path();
  invocation.env = {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}, {"windir", dir.path() + "/windows"}};
  PtySession terminal(invocation);
  terminal.answer(menu_prompt, "2");
  terminal.answer(menu_prompt, "20");
  terminal.answer("[Y/N]:", "y");
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  // The file is looked for in bin, beside --program-path, and not in the working directory.
  EXPECT_NE(read_file(dir.path() + "/bin/orvel.ini").find("SMTP_PORT=25\n"), std::string::npos);
}

}  // namespace
