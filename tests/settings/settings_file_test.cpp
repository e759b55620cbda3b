#include "settings/settings_file.h"

#include <gtest/gtest.h>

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
