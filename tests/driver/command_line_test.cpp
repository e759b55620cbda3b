// The command-line driver end to end: the built program's exit status and standard output, as
// bytes, under code page 932 (LC_ALL=C) and under UTF-8.
#include <gtest/gtest.h>

#include "net/tls.h"
#include "settings/password.h"
#include "support/orvel_process.h"
#include "support/temp_dir.h"
#include "support/text.h"

namespace {

// The exact help text in UTF-8; text() converts it for each locale before comparing bytes.
const char* const help_text =
    "#---------------------- ORVEL 4.191 Information By Kesa -------------------\n"
    "□ コマンド:\n"
    "     orvel [-i][-d][-t] -hMailServer [-sSubject] \n"
    "     [-fFrom_username] [-FfilenameText] [-afilenameBinary1,filenameBinary2,..] \n"
    "     user1@address,user2@address,CC:user3@address,BCC:user4@address..\n"
    "□ オプションパラメータ一覧\n"
    "      -m: Message-IDの付加 -mで自動 -mxxxxxxxでxxxxxxxを付加\n"
    "      -t: NTタイムゾーン調整オプション\n"
    "      -h: メールサーバ名又はIPアドレス\n"
    "      -s: サブジェクト内容\n"
    "      -p: プライオリティー -p4以下は、重要度高 -p5以上は重要度低\n"
    "      -f: 送信者名\n"
    "      -n: 開封確認返信メールアドレス\n"
    "      -r: 送信者名[Replay-to]を指定する場合。送信者名省略時は、-fの送信者名を代用する\n"
    "      -T: 本文内容 -Fよりも優先される\n"
    "      -F: 本文内容テキストファイル名\n"
    "      -a: 添付ファイル名 (カンマ区切りで複数可能)\n"
    "      -d: デバッグ表示モード\n"
    "      -i: インフォメーション表示モード\n"
    "      -S: サイレントモード（エラー表示しない）\n"
    "      -L: SSLにTLSを使う。デフォルトはSSLv2/v3を使用する\n"
    "      -l: STARTTLSでSSLを開始する。\n"
    "      -x: htm,htmlの添付ファイルは、Content-Type:text/htmlとして出力する。\n"
    "      -U: UTF8で送信する。\n"
    "      -B: "
    "文字列を暗号化し表示。-Bxxxxxxで???????を出力。-Bは複数可能。他オプションは無視します。\n"
    "      -c: -cj ISO-2022-JP/7bit(デフォルト) -cu8 uft8/8bit -cub utf8/base64 cuq:utf8/quoted "
    "printable\n"
    "      -?: オプションヘルプ\n"
    "     ※これらのパラメータは、設定ファイルorvel.iniよりも優先されます。\n"
    "□ 関連ファイル\n"
    "      orvel.ini : SSL機能、POP before SMTP機能の使用する場合は必須です。\n";

const std::string option_error = "ERR-0017:オプション指定エラー。 \n\n";
const std::string too_long = "ERR-0018:-s/-Tでの文字オーバエラー。 \n\n";

// Parameterized by the LC_ALL value; each run starts in this test's own directory.
class CommandLine : public ::testing::TestWithParam<const char*> {
 protected:
  OrvelResult run(std::vector<std::string> args) {
    return run_orvel({.args = std::move(args), .env = {{"LC_ALL", GetParam()}}, .cwd = dir.path()});
  }
  // Turns a UTF-8 expectation into the bytes the locale's output uses.
  std::string text(std::string_view utf8) { return in_locale(utf8, GetParam()); }

  TempDir dir;
};

struct Outcome {
  std::vector<std::string> args;
  int status;
  // An empty string means the run must print nothing.
  std::string out;  // UTF-8; converted for the locale
};

}  // namespace

TEST_P(CommandLine, EndsWithTheResultCodeAndItsLines) {
  const std::string no_server = "ERR-0012:メールサーバが指定されていません。 \n\n";
  const std::string no_recipients = "ERR-0001:送信先の指定が不明です。 \n\n";
  const std::string help = help_text;
  const std::string tls_version = tls_library_version();
  // Argument order matters for -S. With "-s" too long before -S, the error is printed; with -S
  // first it is silent, though the status is 18 either way. Lengths 256 for -s and 511 for -f
  // pass, while 257 for -s and 1025 for -T fail.
  const Outcome cases[] = {
      {{"-hmail.example"}, 1, no_recipients},
      {{"a@example"}, 12, no_server},
      {{"-d"}, 1, no_recipients},  // neither: the recipients are looked at first
      {{"-S", "a@example"}, 12, ""},
      {{"", "-hmail.example"}, 1, no_recipients},
      {{"-s" + std::string(257, 'x'), "-S", "a@example"}, 18, too_long},
      {{"-S", "-s" + std::string(257, 'x'), "a@example"}, 18, ""},
      {{"-s" + std::string(256, 'x'), "a@example"}, 12, no_server},
      {{"-T" + std::string(1025, 'x')}, 18, too_long},
      {{"-p123"}, 18, too_long},
      {{"-h" + std::string(512, 'h')}, 18, too_long},
      {{"-f" + std::string(511, 'f'), "a@example"}, 12, no_server},
      {{"-?", "-U"}, 0, help},
      {{"--help", "-U"}, 0, help},
      {{"a@example", "--version"}, 0, "ORVEL 4.191\n" + tls_version + "\n"},
      {{"--helpx"}, 17, help + option_error},
      {{"-S", "-?"}, 0, ""},
      {{"-U"}, 17, help + option_error},
      {{"-S", "-U"}, 17, ""},
      {{"-"}, 17, help + option_error},
      {{"a@example", "b@example"}, 17, help + option_error},
      {{"-sline\r\nBcc: x@example", "a@example"}, 17, help + option_error},
      {{"a@example\r\nRCPT TO:<x@example>", "-hmail"}, 17, help + option_error},
      {{"-F", "a@example"}, 12, no_server},
      {{"-Fmissing.txt", "a@example"}, 2, "ERR-0002:本文ファイルがみつかりません。 \n\n"},
      {{"-F.", "a@example"}, 2, "ERR-0002:本文ファイルがみつかりません。 \n\n"},  // a folder
      {{"-u", "-dd", "-x", "-cq", "/a@example"}, 12, no_server},
  };
  for (const Outcome& c : cases) {
    OrvelResult result = run(c.args);
    // Failures are labelled by the first argument, which tells the cases apart.
    EXPECT_EQ(result.exit_status, c.status) << c.args[0];
    EXPECT_EQ(result.out, text(c.out)) << c.args[0];
  }
}

TEST_P(CommandLine, EncryptOnlyRunsPrintStoredFormsAndSendNothing) {
  OrvelResult result = run({"-Bsecret", "-B", "-Bpass word"});
  EXPECT_EQ(result.exit_status, 0);
  // Each -B value prints its stored form followed by a space, and the empty -B adds a bare space,
  // giving "E1  E2 \n".
  EXPECT_EQ(result.out, password_encrypt("secret") + "  " + password_encrypt("pass word") + " \n");

  // A stored form that the settings file could not hold back is refused.
  EXPECT_EQ(run({"-B" + std::string(248, 'p')}).exit_status, 0);
  // 248 characters are accepted and 249 are refused with status 18.
  result = run({"-B" + std::string(249, 'p')});
  EXPECT_EQ(result.exit_status, 18);
  EXPECT_EQ(result.out, text(too_long));
}

// "C" exercises code page 932 and "C.UTF-8" exercises UTF-8; the lambda names the two instances
// after them.
INSTANTIATE_TEST_SUITE_P(Locales, CommandLine, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& info) { return info.index == 0 ? "CodePage932" : "Utf8"; });
