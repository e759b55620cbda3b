// The -i information block and the settings file search, seen from the outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "net/tls.h"
#include "support/orvel_process.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

// Every expected block in this file starts with this banner; text() converts it, with the rest of
// the block, into the bytes the parameter's locale makes the program print.
const std::string banner =
    "#---------------------- ORVEL 4.191 Information By Kesa -------------------\n";
// Port 1 on loopback refuses connections, so every run below ends right after the block.
const std::string smtp_refused = "ERR-0008:メールサーバとのコネクションエラー。 \n\n";

// Parameterised by the LC_ALL value, so each test runs once for each locale listed at the end of
// this file, each time with a fresh working folder.
class Information : public ::testing::TestWithParam<const char*> {
 protected:
  OrvelResult run(std::vector<std::string> args,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
    // LC_ALL is appended after the caller's variables, so every run of the fixture uses the
    // parameter's locale.
    env.emplace_back("LC_ALL", GetParam());
    // Running inside dir is what lets an orvel.ini written there be found as the current-folder
    // settings file.
    return run_orvel({.args = std::move(args), .env = std::move(env), .cwd = dir.path()});
  }
  // Expectations are written in UTF-8 and converted here, so one literal serves both locales.
  std::string text(std::string_view utf8) { return in_locale(utf8, GetParam()); }

  TempDir dir;
};

}  // namespace

// The file here sets only the port, and the expected block has no settings-file line, so a file
// that turns on nothing the block reports stays out of it.
TEST_P(Information, PlainRunShowsNoSettingsFileLine) {
  dir.write_file("orvel.ini", "[SMTP]\nSMTP_PORT=1\n");
  OrvelResult result = run({"-i", "-h127.0.0.1", "a@example,CC:b@example"});
  // Status 8 matches the ERR-0008 text that closes the expected output.
  EXPECT_EQ(result.exit_status, 8);
  EXPECT_EQ(result.out, text(banner +
                             "#POP before SMTP　　　 : 使わない\n"
                             "#APOP           　　　 : 使わない\n"
                             "#SMTP認証           　 : 使わない\n"
                             "#SMTPS (SMTP over SSL) : 使わない\n"
                             "#本文ファイル          ：なし\n"
                             "#添付ファイル          ：なし\n"
                             "#メールサーバ　　　　　：127.0.0.1\n"
                             "#SMTPタイムアウト(秒)　：300\n"
                             "#メール送り元　　　　　：なし\n"
                             "#メール送り先　　　　　：a@example,CC:b@example\n"
                             "#サブジェクト内容　　　：なし\n"
                             "#キャラクターセット　　：ISO-2022-JP\n"
                             "#エンコーディング　　　：7bit\n" +
                             smtp_refused));
}

// Turns on every POP, SSL, authentication and TLS setting at once, so each optional line of the
// block appears in its fixed order.
TEST_P(Information, EverySettingShown) {
  dir.write_file("orvel.ini",
                 "[POP3]\nPOP3_USE=1\nAPOP_USE=1\nPOP3_SERVER=127.0.0.1\nPOP3_USER=taro\n"
                 "POP3_PORT=1\n[SMTP]\nSMTP_AUTH=2\nSMTP_USER=hanako\nSMTP_PORT=1\n"
                 "[SSL]\nSSL_USE=2\nSSL_USE_POP=2\nSSL_TLS=1\nSSL_STARTTLS=1\nPOPS_PORT=1\n");
  // "12345\n" is 6 bytes, the size shown on the body file line.
  dir.write_file("body.txt", "12345\n");
  // -S silences the result line only, never the block.
  OrvelResult result = run({"-i", "-S", "-t", "-Fbody.txt", "-fTaro <taro@example>", "-cub",
                            "-h127.0.0.1", "-s" + text("会議の件"), "a@example"},
                           {{"TZ", "JST-9"}});
  // The POPS and SMTPS lines name the TLS library version, read from the same library the program
  // links, so the expectation follows whatever version is installed.
  std::string tls = tls_library_version();
  // Unlike the plain run, this run ends with 20, and with -S its output stops at the encoding
  // line, with no error text after it.
  EXPECT_EQ(result.exit_status, 20);
  EXPECT_EQ(result.out, text(banner + "#設定ファイル          : [" + dir.path() + "/orvel.ini]\n" +
                             "#POP before SMTP　　　 : 使う\n"
                             "#APOP           　　　 : 使う\n"
                             "#POP3サーバ　　　 　　 : 127.0.0.1\n"
                             "#POP3アカウント　 　　 : taro\n"
                             "#POPS (POP over SSL)   : 使う[" +
                             tls +
                             "]\n"
                             "#SMTP認証              : 使う AUTH PLAINを利用\n"
                             "#SMTPアカウント　 　　 : hanako\n"
                             "#SMTPS (SMTP over SSL) : 使う[" +
                             tls +
                             "]\n"
                             "#SSL方式               : TLSを使用\n"
                             "#STARTTLS              : 使う\n"
                             "#TIME ZONE             ：TZ = JST-9\n"
                             "#本文ファイル          ：body.txt [6 bytes]\n"
                             "#添付ファイル          ：なし\n"
                             "#メールサーバ　　　　　：127.0.0.1\n"
                             "#SMTPタイムアウト(秒)　：300\n"
                             "#メール送り元　　　　　：Taro <taro@example>\n"
                             "#メール送り先　　　　　：a@example\n"
                             "#サブジェクト内容　　　：会議の件\n"
                             "#キャラクターセット　　：UTF8\n"
                             "#エンコーディング　　　：base64\n"));
}

// Each case changes only the authentication and SSL settings and the -c option, so just the lines
// between the APOP line and the body file line and the closing charset lines differ.
TEST_P(Information, MethodAndSslVariants) {
  struct Case {
    const char* ini;
    const char* charset_option;
    std::string lines;  // from the SMTP authentication line to the SMTPS lines
    const char* tail;   // character set and encoding lines
  };
  // SMTP_AUTH 1, 3, 4 and 5 each name their mechanism; with no [OAUTH2] section, 4 shows
  // microsoft/refresh_token, while the 5 case shows the provider and grant it sets.
  const Case cases[] = {
      {"SMTP_AUTH=6\n", "-cj",
       "#SMTP認証              : 使う#SMTPアカウント　 　　 : dummy\n"
       "#SMTPS (SMTP over SSL) : 使わない\n",
       "ISO-2022-JP\n#エンコーディング　　　：7bit\n"},
      {"SMTP_AUTH=4\n", "-cj",
       "#SMTP認証              : 使う AUTH XOAUTH2を利用(OAuth 2.0)\n"
       "#SMTPアカウント　 　　 : dummy\n"
       "#OAuth 2.0             : microsoft/refresh_token\n"
       "#SMTPS (SMTP over SSL) : 使わない\n",
       "ISO-2022-JP\n#エンコーディング　　　：7bit\n"},
      {"SMTP_AUTH=5\n[OAUTH2]\nOAUTH2_PROVIDER=google\nOAUTH2_GRANT=command\n", "-cj",
       "#SMTP認証              : 使う AUTH OAUTHBEARERを利用(OAuth 2.0)\n"
       "#SMTPアカウント　 　　 : dummy\n"
       "#OAuth 2.0             : google/command\n"
       "#SMTPS (SMTP over SSL) : 使わない\n",
       "ISO-2022-JP\n#エンコーディング　　　：7bit\n"},
      {"SMTP_AUTH=1\n[SSL]\nSSL_USE=1\nSMTPS_PORT=1\n", "-cuq",
       "#SMTP認証              : 使う AUTH CRAM-MD5を利用(標準)\n"
       "#SMTPアカウント　 　　 : dummy\n"
       "#SMTPS (SMTP over SSL) : 使う[" +
           tls_library_version() +
           "]\n"
           "#SSL方式               : v2/v3\n"
           "#STARTTLS              : 使わない\n",
       "UTF8\n#エンコーディング　　　：quoted printable\n"},
      {"SMTP_AUTH=3\n", "-cu8",
       "#SMTP認証              : 使う AUTH LOGINを利用\n"
       "#SMTPアカウント　 　　 : dummy\n"
       "#SMTPS (SMTP over SSL) : 使わない\n",
       "UTF8\n#エンコーディング　　　：8bit\n"},
  };
  for (const Case& c : cases) {
    // SMTP_PORT=1 keeps every case on the refused loopback port; each case overwrites the previous
    // case's file.
    dir.write_file("orvel.ini", std::string("[SMTP]\nSMTP_PORT=1\n") + c.ini);
    OrvelResult result = run({"-i", c.charset_option, "-h127.0.0.1", "a@example"});
    // Every case sets SMTP_AUTH, so the settings-file line is always expected.
    std::string expected =
        text(banner + "#設定ファイル          : [" + dir.path() + "/orvel.ini]\n" +
             "#POP before SMTP　　　 : 使わない\n"
             "#APOP           　　　 : 使わない\n" +
             c.lines +
             "#本文ファイル          ：なし\n"
             "#添付ファイル          ：なし\n"
             "#メールサーバ　　　　　：127.0.0.1\n"
             "#SMTPタイムアウト(秒)　：300\n"
             "#メール送り元　　　　　：なし\n"
             "#メール送り先　　　　　：a@example\n"
             "#サブジェクト内容　　　：なし\n"
             "#キャラクターセット　　：" +
             c.tail);
    // Only the prefix up to the encoding line is compared, leaving whatever follows unchecked; the
    // ini text tags a failure with its case.
    EXPECT_EQ(result.out.substr(0, expected.size()), expected) << c.ini;
  }
}

// Shows the lookup order: current folder first, then the windir folder when that variable is set,
// then the folder of the program itself.
TEST_P(Information, SettingsFileSearchOrder) {
  // The program under another name, so the file beside it is named after it.
  TempDir program_dir, windir;
  // Copied under the name mailer, so the file looked for beside it is mailer.ini, not orvel.ini.
  std::string program = program_dir.path() + "/mailer";
  std::filesystem::copy_file(ORVEL_BINARY, program);
  // owner_all includes the execute bit the copy needs to be started.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const std::string auth = "[SMTP]\nSMTP_AUTH=1\nSMTP_PORT=1\n";
  // Runs the copy in dir and returns the path from the settings-file line; windir is added only
  // when asked for.
  auto settings_line = [&](bool with_windir) {
    std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", GetParam()}};
    if (with_windir) env.emplace_back("windir", windir.path());
    OrvelResult result = run_orvel({.args = {"-i", "-h127.0.0.1", "a@example"},
                                    .env = env,
                                    .cwd = dir.path(),
                                    .program = program});
    std::string marker = text("#設定ファイル          : [");
    std::size_t start = result.out.find(marker);
    // No settings-file line means no file was used, reported as "(none)".
    if (start == std::string::npos) return std::string("(none)");
    start += marker.size();
    // The path is everything between the marker and the next "]\n".
    return result.out.substr(start, result.out.find("]\n", start) - start);
  };

  // Only the file beside the program exists so far, so it is used even with windir set.
  program_dir.write_file("mailer.ini", auth);
  EXPECT_EQ(settings_line(true), program_dir.path() + "/mailer.ini");
  windir.write_file("orvel.ini", auth);
  // A windir file takes precedence over the one beside the program.
  EXPECT_EQ(settings_line(true), windir.path() + "/orvel.ini");
  // Without the windir variable that folder is not searched, so the program's folder is used
  // again.
  EXPECT_EQ(settings_line(false), program_dir.path() + "/mailer.ini");
  dir.write_file("orvel.ini", auth);
  // A file in the current folder takes precedence over both others.
  EXPECT_EQ(settings_line(true), dir.path() + "/orvel.ini");
}

// Instance names: index 0 runs in the C locale and is named CodePage932, index 1 runs in C.UTF-8.
INSTANTIATE_TEST_SUITE_P(Locales, Information, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& info) { return info.index == 0 ? "CodePage932" : "Utf8"; });

namespace {

// Not parameterised and passes no LC_ALL, so the marker is searched for in its code page 932 form.
class UserSettings : public ::testing::Test {
 protected:
  // The settings path the -i block shows with the environment, or "(none)".
  std::string settings_line(std::vector<std::pair<std::string, std::string>> env) {
    OrvelResult result =
        run_orvel({.args = {"-i", "-h127.0.0.1:1", "a@example"}, .env = env, .cwd = cwd.path()});
    std::string marker = cp932("#設定ファイル          : [");
    std::size_t start = result.out.find(marker);
    if (start == std::string::npos) return "(none)";
    start += marker.size();
    return result.out.substr(start, result.out.find("]\n", start) - start);
  }

  // SMTP_AUTH=1 makes each file that is used show its path in the block.
  const std::string auth = "[SMTP]\nSMTP_AUTH=1\n";
  TempDir cwd, home, config, windir;
};

// Order shown: current folder, then XDG_CONFIG_HOME/orvel, else HOME/.config/orvel, then windir;
// an empty XDG_CONFIG_HOME counts as unset, but a set one whose file is missing skips the HOME
// file and falls to windir.
TEST_F(UserSettings, PerUserFileComesRightAfterTheCurrentFolder) {
  windir.write_file("orvel.ini", auth);
  std::filesystem::create_directories(home.path() + "/.config/orvel");
  std::filesystem::create_directories(config.path() + "/orvel");
  std::string home_file = home.write_file(".config/orvel/orvel.ini", auth);
  std::string config_file = config.write_file("orvel/orvel.ini", auth);
  const std::pair<std::string, std::string> in_windir = {"windir", windir.path()};

  EXPECT_EQ(settings_line({{"HOME", home.path()}, in_windir}), home_file);
  EXPECT_EQ(settings_line({{"HOME", home.path()}, {"XDG_CONFIG_HOME", config.path()}, in_windir}),
            config_file);
  EXPECT_EQ(settings_line({{"HOME", home.path()}, {"XDG_CONFIG_HOME", ""}, in_windir}), home_file);
  std::filesystem::remove(config_file);
  EXPECT_EQ(settings_line({{"HOME", home.path()}, {"XDG_CONFIG_HOME", config.path()}, in_windir}),
            windir.path() + "/orvel.ini");
  std::string here = cwd.write_file("orvel.ini", auth);
  EXPECT_EQ(settings_line({{"HOME", home.path()}, in_windir}), here);
}

// ORVEL_INI names a file directly and replaces the search; an empty value is ignored and the
// search finds the current folder's file.
TEST_F(UserSettings, OrvelIniNamesTheFileOutright) {
  std::string here = cwd.write_file("orvel.ini", auth);
  std::string named = windir.write_file("named.ini", auth);
  EXPECT_EQ(settings_line({{"ORVEL_INI", named}}), named);
  EXPECT_EQ(settings_line({{"ORVEL_INI", ""}}), here);
  // Only the named file is read, even when it says nothing or is not there yet: the file here
  // would ask for authentication and show its path.
  std::string plain = windir.write_file("plain.ini", "[SMTP]\nSMTP_AUTH=0\n");
  EXPECT_EQ(settings_line({{"ORVEL_INI", plain}}), "(none)");
  EXPECT_EQ(settings_line({{"ORVEL_INI", windir.path() + "/absent.ini"}}), "(none)");
}

}  // namespace

// SMTP_TIME_OUT=0 shows as no time limit, and the MAIL keys add Message-Id and HELO/EHLO lines
// right after the SMTPS line.
TEST_P(Information, TimeLimitAndMailKeysWhenSet) {
  dir.write_file(
      "orvel.ini",
      "[SMTP]\nSMTP_PORT=1\nSMTP_TIME_OUT=0\n[MAIL]\nMESSAGE_ID=1\nHELO_NAME=mx.example\n");
  OrvelResult result = run({"-i", "-S", "-h127.0.0.1", "a@example"});
  // The whole output is printed on failure, to show where the lines went.
  EXPECT_NE(result.out.find(text("#SMTPS (SMTP over SSL) : 使わない\n"
                                 "#Message-Id            : 自動で付ける\n"
                                 "#HELO/EHLO名           : mx.example\n")),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(text("#メールサーバ　　　　　：127.0.0.1\n"
                                 "#SMTPタイムアウト(秒)　：なし\n")),
            std::string::npos);
}
