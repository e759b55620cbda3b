// orvel without arguments: it hands over to the setup dialog only when a display answers, and the
// console menu saves where the settings were found.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/display.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

const std::string menu_prompt = "番号を入力し、[Enter]キーを押して下さい。:";
const std::string dialog_mark = "the dialog program ran";

// A listening socket that stands for a display server.
class Listener {
 public:
  explicit Listener(const std::string& unix_path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, unix_path.c_str(), sizeof address.sun_path - 1);
    listen_on(reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // On loopback at 6000 + a display number that is free; display() gives that number.
  Listener() {
    for (int number = 90; number < 200 && display_ < 0; ++number) {
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd_, 4) == 0) {
        display_ = number;
      } else {
        close(fd_);
      }
    }
    EXPECT_GE(display_, 0) << "no free port for a display";
  }
  ~Listener() { close(fd_); }
  int display() const { return display_; }

 private:
  void listen_on(sockaddr* address, socklen_t size) {
    EXPECT_EQ(bind(fd_, address, size), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
  }
  int fd_ = -1;
  int display_ = -1;
};

// A display number that nothing serves: no local socket and no listener on its loopback port.
int unused_display_number() {
  for (int number = 300; number < 400; ++number) {
    if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) continue;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (free) return number;
  }
  ADD_FAILURE() << "no unused display number";
  return 0;
}

// A copy of orvel in a folder of its own, with a stand-in dialog program beside it that only
// says that it ran.
struct InstalledOrvel {
  InstalledOrvel() {
    program = dir.path() + "/orvel";
    std::filesystem::copy_file(ORVEL_BINARY, program);
    std::string dialog = dir.write_file("orvel-setup", "#!/bin/sh\necho '" + dialog_mark + "'\n");
    chmod(dialog.c_str(), 0755);
  }

  // Starts orvel with the environment; true when the dialog program took over, false when the
  // console menu came up (which is then left with end of input).
  bool hands_over(std::vector<std::pair<std::string, std::string>> env) {
    env.emplace_back("LC_ALL", "C.UTF-8");
    env.emplace_back("NO_COLOR", "1");
    OrvelInvocation invocation{.env = env, .cwd = dir.path(), .program = program};
    PtySession terminal(invocation);
    std::string rest;
    std::string seen = terminal.read_until("\n");
    bool dialog = seen.find(dialog_mark) != std::string::npos;
    if (!dialog) {
      terminal.read_until(menu_prompt);
      terminal.end_input();
    }
    EXPECT_EQ(terminal.wait_for_exit(&rest), 0);
    return dialog;
  }

  TempDir dir;
  std::string program;
};

TEST(SetupMode, HandsOverOnlyToADisplayThatAnswers) {
  InstalledOrvel orvel;
  TempDir runtime;
  Listener wayland(runtime.path() + "/wayland-test");
  Listener x_server;
  std::string tcp_display = "127.0.0.1:" + std::to_string(x_server.display());

  EXPECT_TRUE(orvel.hands_over({{"DISPLAY", tcp_display}}));
  EXPECT_TRUE(orvel.hands_over({{"DISPLAY", tcp_display + ".0"}}));
  EXPECT_TRUE(
      orvel.hands_over({{"WAYLAND_DISPLAY", "wayland-test"}, {"XDG_RUNTIME_DIR", runtime.path()}}));
  EXPECT_TRUE(orvel.hands_over(
      {{"WAYLAND_DISPLAY", runtime.path() + "/wayland-test"}, {"DISPLAY", "127.0.0.1:1"}}));

  // Named but gone: a forwarded display whose ssh session ended, a local display number nobody
  // serves, a Wayland socket that is not there.
  std::string stale = "localhost:" + std::to_string(unused_display_number()) + ".0";
  EXPECT_FALSE(orvel.hands_over({{"DISPLAY", stale}}));
  EXPECT_FALSE(orvel.hands_over({{"DISPLAY", ":" + std::to_string(unused_display_number())}}));
  EXPECT_FALSE(
      orvel.hands_over({{"WAYLAND_DISPLAY", "wayland-gone"}, {"XDG_RUNTIME_DIR", runtime.path()}}));
  EXPECT_FALSE(orvel.hands_over({{"DISPLAY", "not a display"}}));
  EXPECT_FALSE(orvel.hands_over({}));
}

TEST(SetupMode, NoDialogProgramMeansTheMenuEvenWithADisplay) {
  InstalledOrvel orvel;
  std::filesystem::remove(orvel.dir.path() + "/orvel-setup");
  Listener x_server;
  EXPECT_FALSE(orvel.hands_over({{"DISPLAY", "127.0.0.1:" + std::to_string(x_server.display())}}));
}

TEST(SetupMode, TheMenuSavesToThePerUserFileItFound) {
  TempDir cwd, home;
  std::filesystem::create_directories(home.path() + "/.config/orvel");
  std::string user_file = home.write_file(".config/orvel/orvel.ini", "[SMTP]\nSMTP_PORT=2525\n");
  OrvelInvocation invocation{
      .env = {{"HOME", home.path()}, {"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}}, .cwd = cwd.path()};
  PtySession terminal(invocation);
  terminal.answer(menu_prompt, "2");
  std::string menu = terminal.read_until(menu_prompt);
  EXPECT_NE(menu.find("(11) - SMTPサーバポート番号  [2525] 標準:25\n"), std::string::npos) << menu;
  EXPECT_NE(menu.find("(20) - セーブ終了            [" + user_file + "]\n"), std::string::npos)
      << menu;
  terminal.type("20\n");
  terminal.answer("よろしいですか？[Y/N]:", "y");
  EXPECT_EQ(terminal.wait_for_exit(), 0);
  EXPECT_NE(read_file(user_file).find("SMTP_PORT=2525"), std::string::npos);
  EXPECT_NE(read_file(user_file).find("POP3_PORT=110"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cwd.path() + "/orvel.ini"));
}

TEST(XDisplayNames, LocalSocketOrTcpPort) {
  struct Case {
    const char* display;
    bool valid;
    const char* socket_path;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {":0", true, "/tmp/.X11-unix/X0", "", 0},
      {":12.1", true, "/tmp/.X11-unix/X12", "", 0},
      {"unix:3", true, "/tmp/.X11-unix/X3", "", 0},
      {"localhost:10.0", true, "", "localhost", 6010},
      {"tcp/host.example:2", true, "", "host.example", 6002},
      {"[::1]:1", true, "", "::1", 6001},
      {"::1:1", true, "", "::1", 6001},
      {"host::0", false, "", "", 0},
      {"host:", false, "", "", 0},
      {"host:1x", false, "", "", 0},
      {"nocolon", false, "", "", 0},
  };
  for (const Case& c : cases) {
    XDisplayServer server;
    EXPECT_EQ(parse_x_display(c.display, server), c.valid) << c.display;
    if (!c.valid) continue;
    EXPECT_EQ(server.socket_path, c.socket_path) << c.display;
    EXPECT_EQ(server.host, c.host) << c.display;
    EXPECT_EQ(server.port, c.port) << c.display;
  }
}

}  // namespace
