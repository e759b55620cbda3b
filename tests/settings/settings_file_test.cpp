#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

TEST(LoadSettings, DefaultsForMissingKeysOnly) {
  TempDir dir;
  std::string path = dir.write_file(
      "orvel.ini", "[POP3]\nPOP3_PORT=abc\nPOP3_USER=\nPOP3_PASS=" + std::string(600, 'F') +
                       "\n[SMTP]\nSMTP_AUTH=-1\nSMTP_PORT=587\n[SSL]\nSSL_USE=2\n");
  const Settings run = load_settings(path);
  EXPECT_EQ(run.settings_path, path);
  EXPECT_EQ(run.pop3_port, 0);
  EXPECT_EQ(run.pop3_user, "");
  EXPECT_EQ(run.pop3_password, std::string(510, 'F'));
  EXPECT_EQ(run.smtp_auth, -1);
  EXPECT_EQ(run.smtp_port, 587);
  EXPECT_EQ(run.smtp_ssl, 2);
  // Everything else keeps its default.
  EXPECT_EQ(run.pop_before_smtp, 0);
  EXPECT_EQ(run.use_apop, 0);
  EXPECT_EQ(run.pop3_server, "dummy");
  EXPECT_EQ(run.pop3_after_wait_ms, 300);
  EXPECT_EQ(run.pop3_timeout_s, 10);
  EXPECT_EQ(run.smtp_user, "dummy");
  EXPECT_EQ(run.smtp_password, "5A7C3E91");
  EXPECT_EQ(run.smtps_port, 465);
  EXPECT_EQ(run.pops_port, 995);
  EXPECT_EQ(run.pop_ssl, 0);
  EXPECT_EQ(run.ssl_tls, 0);
  EXPECT_EQ(run.starttls, 0);
}

TEST(LoadSettings, NoFileGivesEveryDefault) {
  const Settings run = load_settings("/nonexistent-folder/orvel.ini");
  EXPECT_EQ(run.smtp_port, 25);
  EXPECT_EQ(run.pop3_port, 110);
  EXPECT_EQ(run.pop3_password, "5A7C3E91");
}

TEST(ModuleIniPath, ReplacesTheExtensionOrAppendsOne) {
  std::optional<std::string> path = module_ini_path();
  ASSERT_TRUE(path.has_value());
  // The test program has no extension: ".ini" is appended to its path.
  EXPECT_EQ(path->substr(path->size() - 18), "/test_settings.ini");
}

namespace {

// The search run inside this process, in an empty folder, with HOME and windir of its own.
class SaveLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    if (const char* value = getenv("HOME")) saved_home = value;
    setenv("HOME", home.path().c_str(), 1);
    setenv("windir", windir.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ORVEL_INI");
  }
  void TearDown() override {
    EXPECT_EQ(chdir(previous), 0);
    unsetenv("windir");
    unsetenv("XDG_CONFIG_HOME");
    if (saved_home) setenv("HOME", saved_home->c_str(), 1);
  }

  char previous[4096] = {};
  std::optional<std::string> saved_home;
  TempDir cwd, home, windir, program_dir;
};

TEST_F(SaveLocation, WithNoFileTheProgramFolderElseThePerUserFile) {
  const std::string user = home.path() + "/.config/orvel/orvel.ini";
  // A writable program folder keeps the file beside the program, for reading and saving alike.
  std::string program = program_dir.path() + "/orvel";
  EXPECT_EQ(find_settings_save_file(program), program + ".ini");
  EXPECT_EQ(find_settings_file(program), program + ".ini");
  // An installed program's folder takes no file: saving goes to the user's, reading is unchanged.
  std::string installed = program_dir.path() + "/no-such-folder/orvel";
  EXPECT_EQ(find_settings_save_file(installed), user);
  EXPECT_EQ(find_settings_file(installed), installed + ".ini");
  EXPECT_EQ(find_settings_save_file(std::nullopt), user);
  unsetenv("HOME");
  EXPECT_EQ(find_settings_save_file(installed), installed + ".ini");
  setenv("HOME", home.path().c_str(), 1);
  // A file that is found is where saving goes.
  std::string in_windir = windir.write_file("orvel.ini", "");
  EXPECT_EQ(find_settings_save_file(installed), in_windir);
  setenv("ORVEL_INI", (cwd.path() + "/chosen.ini").c_str(), 1);
  EXPECT_EQ(find_settings_save_file(installed), cwd.path() + "/chosen.ini");
  unsetenv("ORVEL_INI");
}

TEST_F(SaveLocation, ThePerUserFolderIsMadePrivateBeforeASave) {
  setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
  std::optional<std::string> user = user_settings_path();
  ASSERT_EQ(user, home.path() + "/config/orvel/orvel.ini");
  ASSERT_TRUE(prepare_settings_folder(*user));
  struct stat info {};
  ASSERT_EQ(stat((home.path() + "/config/orvel").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((home.path() + "/config").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Any other path is left to the save itself: no folder appears for it.
  EXPECT_TRUE(prepare_settings_folder(cwd.path() + "/other/orvel.ini"));
  EXPECT_FALSE(std::filesystem::exists(cwd.path() + "/other"));
}

}  // namespace
