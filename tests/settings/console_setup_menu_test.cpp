// The console setup menu, driven at a pseudo-terminal through the built orvel started without
// arguments and without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/codepage.h"
#include "settings/password.h"
#include "support/orvel_process.h"
#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace {

// Every menu ends with this prompt, so reads wait for it before answering.
const std::string menu_prompt = "番号を入力し、[Enter]キーを押して下さい。:";

// The settings menu for an empty settings file: defaults for items 1 to 15, with each password
// shown in its stored form and the mark that it is encrypted. Items 16 and 17 are absent because
// SMTPS is off.
const std::string default_settings_menu_rows =
    "▽-<POPサーバ関連> -----------------------------------\n"
    "( 1) - POP before SMTP有無   [使わない]\n"
    "( 2) - POPサーバ             [dummy]\n"
    "( 3) - POPユーザアカウント   [dummy]\n"
    "( 4) - POPパスワード         [5A7C3E91]※暗号化済\n"
    "( 5) - POPサーバポート番号   [110] 標準:110\n"
    "( 6) - 遅延待ち時間(msec)    [300] 標準:300\n"
    "( 7) - タイムアウト時間(sec) [10] 標準:10\n"
    "▽-<SMTPサーバ関連> ----------------------------------\n"
    "( 8) - SMTP認証              [使わない]\n"
    "( 9) - SMTPユーザアカウント  [dummy]\n"
    "(10) - SMTPパスワード        [5A7C3E91]※暗号化済\n"
    "(11) - SMTPサーバポート番号  [25] 標準:25\n"
    "▽-<SSL暗号化関連> ----------------------------------\n"
    "(12) - SMTPS                 [使わない]\n"
    "(13) - SMTPSサーバポート番号 [465] 標準:465\n"
    "(14) - POPS                  [使わない]\n"
    "(15) - POPS サーバポート番号 [995] 標準:995\n"
    "------------------------------------------------------\n";

// orvel started in a fresh folder holding the given orvel.ini, which is where it saves.
struct MenuRun {
  // The settings file is written before orvel starts, so orvel finds it at start and saves to that
  // same path; by default the text is UTF-8 without colour codes.
  explicit MenuRun(const std::string& ini_content,
                   std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", "C.UTF-8"},
                                                                           {"NO_COLOR", "1"}}) {
    ini_path = dir.write_file("orvel.ini", ini_content);
    OrvelInvocation invocation;
    invocation.cwd = dir.path();
    invocation.env = std::move(env);
    terminal = std::make_unique<PtySession>(invocation);
  }

  // From the main menu into the settings menu; returns the settings menu up to its prompt.
  std::string enter_settings_menu() {
    // Only works while the terminal is at the main menu prompt.
    terminal->answer(menu_prompt, "2");
    return terminal->read_until(menu_prompt);
  }

  // Carries out a settings item whose prompt ends in `prompt_end`; returns the menu shown next.
  std::string item(const std::string& number, const std::string& prompt_end,
                   const std::string& answer) {
    // Suits items that ask one question and then show the settings menu again; items with
    // follow-up questions, such as 8 answered yes, are typed step by step in the tests.
    terminal->type(number + "\n");
    terminal->answer(prompt_end, answer);
    return terminal->read_until(menu_prompt);
  }

  // Item 20 with a yes saves and ends orvel with status 0, so nothing can be typed after save().
  void save() {
    terminal->type("20\n");
    terminal->answer("よろしいですか？[Y/N]:", "y");
    EXPECT_EQ(terminal->wait_for_exit(), 0);
  }

  // Members are destroyed in reverse order, so the terminal session ends before its folder is
  // removed.
  TempDir dir;
  std::string ini_path;
  std::unique_ptr<PtySession> terminal;
};

// The main menu text ends with the prompt, so it matches a read up to and including the prompt.
const std::string main_menu_text =
    "-- ORVEL 4.191 設定メニュー --\n"
    "(1) - オプション一覧\n"
    "(2) - 各種認証の設定\n"
    "       ・POP3 before SMTP,APOP\n"
    "       ・SMTP認証\n"
    "       ・SMTPS/POPS(SMTP/POP over SSL)\n"
    "(3) - 終了\n" +
    menu_prompt;

// With LC_ALL=C every menu byte is code page 932, so each expected text goes through
// utf8_to_cp932; the terminal echoes typed answers, which is why each read after typing starts
// with the echo, such as "2\n".
TEST(ConsoleSetupMenu, MenusAreShownByteForByteInCodePage932) {
  MenuRun run("", {{"LC_ALL", "C"}, {"NO_COLOR", "1"}});
  PtySession& terminal = *run.terminal;
  const std::string prompt = utf8_to_cp932(menu_prompt);
  EXPECT_EQ(terminal.read_until(prompt), utf8_to_cp932(main_menu_text));
  terminal.type("2\n");
  // The save item shows the full path of the settings file in use.
  EXPECT_EQ(terminal.read_until(prompt),
            "2\n" + utf8_to_cp932("\n------- ORVEL 4.191 POP3/SMTP認証 設定メニュー -------\n\n" +
                                  default_settings_menu_rows + "(20) - セーブ終了            [" +
                                  run.ini_path + "]\n(21) - メインメニューに戻る\n" + menu_prompt));
  terminal.type("21\n");
  EXPECT_EQ(terminal.read_until(utf8_to_cp932("[Y/N]:")),
            "21\n" + utf8_to_cp932("メインメニューに戻ります。よろしいですか？[Y/N]:"));
  terminal.type("y\n");
  EXPECT_EQ(terminal.read_until(prompt), "y\n" + utf8_to_cp932(main_menu_text));
  terminal.type("3\n");
  std::string rest;
  // `rest` holds output after the last read: only the echoed 3, so leaving prints nothing more.
  EXPECT_EQ(terminal.wait_for_exit(&rest), 0);
  EXPECT_EQ(rest, "3\n");
  // Leaving by item 3 without saving leaves the empty file empty.
  EXPECT_EQ(read_file(run.ini_path), "");
}

TEST(ConsoleSetupMenu, OptionListIsPrintedAndTheMainMenuComesBack) {
  MenuRun run("");
  run.terminal->answer(menu_prompt, "1");
  std::string shown = run.terminal->read_until(menu_prompt);
  // The option list begins right after the echoed 1 and is followed by the main menu again.
  EXPECT_EQ(shown.rfind("1\n#---------------------- ORVEL 4.191 Information By Kesa", 0), 0u)
      << shown;
  EXPECT_NE(shown.find("     orvel [-i][-d][-t] -hMailServer"), std::string::npos);
  EXPECT_NE(shown.find("SSL機能、POP before SMTP機能の使用する場合は必須です。\n" + main_menu_text),
            std::string::npos);
  run.terminal->type("3\n");
  EXPECT_EQ(run.terminal->wait_for_exit(), 0);
}

// Without NO_COLOR on a terminal, the main menu starts with a window title sequence and a colour
// reset, the prompt is bright yellow (93), and the encrypted mark is bright red (91) followed by a
// reset.
TEST(ConsoleSetupMenu, TitleAndColoursOnATerminal) {
  MenuRun run("", {{"LC_ALL", "C.UTF-8"}});
  PtySession& terminal = *run.terminal;
  std::string main_menu = terminal.read_until(menu_prompt + "\033[0m");
  EXPECT_EQ(main_menu.rfind("\033]0;ORVELコマンドライン設定版\007\033[0m-- ORVEL 4.191", 0), 0u)
      << main_menu;
  EXPECT_NE(main_menu.find("(3) - 終了\n\033[93m" + menu_prompt), std::string::npos);
  terminal.type("2\n");
  std::string settings_menu = terminal.read_until(menu_prompt);
  EXPECT_NE(settings_menu.find("[5A7C3E91]\033[91m※暗号化済\n\033[0m( 5)"), std::string::npos)
      << settings_menu;
}

// SMTP_AUTH=1 shows CRAM-MD5; answering yes and then 7, outside 1 to 3, turns authentication off,
// which is saved as SMTP_AUTH=0.
TEST(ConsoleSetupMenu, SmtpAuthenticationYesThenSevenMeansNone) {
  MenuRun run("[SMTP]\nSMTP_AUTH=1\n");
  std::string before = run.enter_settings_menu();
  EXPECT_NE(before.find("( 8) - SMTP認証              [使う/AUTH CRAM-MD5を利用(標準)]\n"),
            std::string::npos);
  run.terminal->type("8\n");
  run.terminal->answer("SMTP認証を使用する？[Y/N]:", "y");
  run.terminal->answer("1:AUTH CRAM-MD5(標準) 2:AUTH PLAIN 3:AUTH-LOGIN ?[1-3]:", "7");
  std::string after = run.terminal->read_until(menu_prompt);
  EXPECT_NE(after.find("( 8) - SMTP認証              [使わない]\n"), std::string::npos);
  run.save();
  EXPECT_NE(read_file(run.ini_path).find("SMTP_AUTH=0\n"), std::string::npos);
}

// Answering no to POP before SMTP sets POP3_USE=0 but keeps APOP_USE=1 in the saved file, though
// row 1 no longer mentions APOP.
TEST(ConsoleSetupMenu, PopBeforeSmtpNoKeepsApop) {
  MenuRun run("[POP3]\nPOP3_USE=1\nAPOP_USE=1\n");
  std::string before = run.enter_settings_menu();
  EXPECT_NE(before.find("( 1) - POP before SMTPとAPOP [使う/APOPを利用]\n"), std::string::npos);
  std::string after = run.item("1", "POP before SMTPを使用する？[Y/N]:", "n");
  EXPECT_NE(after.find("( 1) - POP before SMTP有無   [使わない]\n"), std::string::npos);
  run.save();
  std::string saved = read_file(run.ini_path);
  EXPECT_NE(saved.find("POP3_USE=0\nAPOP_USE=1\n"), std::string::npos) << saved;
}

// Rows 16 and 17 appear only once SMTPS is on, but item 16 is taken while hidden: its yes shows up
// as the TLS row after item 12 is switched on.
TEST(ConsoleSetupMenu, TlsAndStarttlsLinesOnlyWithSmtps) {
  MenuRun run("");
  EXPECT_EQ(run.enter_settings_menu().find("(16)"), std::string::npos);
  // Item 16 can be chosen while its line is hidden.
  std::string hidden = run.item("16", "[デフォルトはSSLv2v3を使用します。]:", "y");
  EXPECT_EQ(hidden.find("(16)"), std::string::npos);
  std::string shown = run.item("12", "SMTPS (SMTP over SSL)を使用する？[Y/N]:", "y");
  EXPECT_NE(shown.find("(12) - SMTPS                 [使う]\n"
                       "(13) - SMTPSサーバポート番号 [465] 標準:465\n"
                       "(14) - POPS                  [使わない]\n"
                       "(15) - POPS サーバポート番号 [995] 標準:995\n"
                       "(16) - TLSを使う\n"
                       "(17) - STARTTLSを使わない\n---"),
            std::string::npos)
      << shown;
  // Answering no to item 16 switches TLS off, which is saved as SSL_TLS=0.
  std::string tls_off = run.item("16", "[デフォルトはSSLv2v3を使用します。]:", "n");
  EXPECT_NE(tls_off.find("(16) - SSLv2/v2を使う\n"), std::string::npos);
  std::string starttls =
      run.item("17", "STARTTLSを使用する？[Y/N] [デフォルトは使用しません。]:", "Y");
  EXPECT_NE(starttls.find("(17) - STARTTLSを使う\n"), std::string::npos);
  run.save();
  std::string saved = read_file(run.ini_path);
  EXPECT_NE(saved.find("SSL_USE=1\n"), std::string::npos);
  EXPECT_NE(saved.find("SSL_TLS=0\nSSL_STARTTLS=1\n"), std::string::npos) << saved;
}

// Saving unchanged settings keeps the existing lines, then adds a blank line and all 18 keys, 8
// under POP3, 4 under SMTP and 6 under SSL, with a blank line between sections.
TEST(ConsoleSetupMenu, SavingUnchangedWritesAllEighteenKeysInOrderAndKeepsOtherLines) {
  MenuRun run("; my notes\n[Other]\nNAME=kept\n");
  run.enter_settings_menu();
  run.save();
  EXPECT_EQ(read_file(run.ini_path),
            "; my notes\n[Other]\nNAME=kept\n\n"
            "[POP3]\nPOP3_USE=0\nAPOP_USE=0\nPOP3_SERVER=dummy\nPOP3_USER=dummy\n"
            "POP3_PASS=5A7C3E91\nPOP3_PORT=110\nPOP3_AFTER_WAIT=300\nPOP3_TIME_OUT=10\n\n"
            "[SMTP]\nSMTP_AUTH=0\nSMTP_USER=dummy\nSMTP_PASS=5A7C3E91\nSMTP_PORT=25\n\n"
            "[SSL]\nSSL_USE=0\nSMTPS_PORT=465\nSSL_USE_POP=0\nPOPS_PORT=995\nSSL_TLS=0\n"
            "SSL_STARTTLS=0\n");
  struct stat info {};
  ASSERT_EQ(stat(run.ini_path.c_str(), &info), 0);
  // After saving, only the owner may read and write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ConsoleSetupMenu, TextAnswersAreOneWordOfAtMost255Bytes) {
  MenuRun run("");
  run.enter_settings_menu();
  // A 300-byte answer is cut to 255 bytes.
  std::string menu = run.item("2", "POP3サーバ名またはIPアドレスは？:", std::string(300, 's'));
  EXPECT_NE(menu.find("[" + std::string(255, 's') + "]"), std::string::npos);
  // Leading blanks and empty lines are skipped; the word ends at the first blank.
  run.terminal->type("3\n");
  // An empty answer is skipped and the next line is read; from "   user name" only "user" is kept.
  run.terminal->answer("POP3サーバのアカウントは？:", "");
  run.terminal->type("   user name\n");
  run.terminal->read_until(menu_prompt);
  // A multi-byte character that would cross the limit is left out whole.
  menu = run.item("9", "SMTPユーザのアカウントは？:", std::string(254, 'u') + "設定");
  EXPECT_NE(menu.find("[" + std::string(254, 'u') + "]"), std::string::npos);
  run.save();
  std::string saved = read_file(run.ini_path);
  EXPECT_NE(saved.find("POP3_SERVER=" + std::string(255, 's') + "\n"), std::string::npos);
  EXPECT_NE(saved.find("POP3_USER=user\n"), std::string::npos);
}

// Going back to the main menu keeps changes in memory; leaving by item 3 afterwards still writes
// nothing.
TEST(ConsoleSetupMenu, MainMenuAndBackKeepsChangesWhichLeavingDoesNotSave) {
  MenuRun run("[SMTP]\nSMTP_PORT=25\n");
  run.enter_settings_menu();
  // 2525 replaces the port, while the standard shown stays 25.
  EXPECT_NE(run.item("11", "[デフォルトは25です。]:", "2525").find("[2525] 標準:25"),
            std::string::npos);
  // Not a number: the field keeps its value.
  EXPECT_NE(run.item("6", "遅延待ち時間(msec)[デフォルトは300]？:", "abc").find("[300] 標準:300"),
            std::string::npos);
  run.terminal->type("21\n");
  // Answering no stays in the settings menu without going back.
  run.terminal->answer("メインメニューに戻ります。よろしいですか？[Y/N]:", "n");
  run.terminal->read_until("(21) - メインメニューに戻る\n" + menu_prompt);
  run.terminal->type("21\n");
  run.terminal->answer("[Y/N]:", "y");
  // An unknown main menu choice shows the main menu again, so the next step starts from its
  // prompt.
  run.terminal->answer("(3) - 終了\n" + menu_prompt, "9");  // unknown: the main menu again
  std::string again = run.enter_settings_menu();
  EXPECT_NE(again.find("(11) - SMTPサーバポート番号  [2525] 標準:25\n"), std::string::npos);
  run.terminal->type("21\n");
  run.terminal->answer("[Y/N]:", "y");
  run.terminal->answer(menu_prompt, "3");
  EXPECT_EQ(run.terminal->wait_for_exit(), 0);
  EXPECT_EQ(read_file(run.ini_path), "[SMTP]\nSMTP_PORT=25\n");
}

// Only the first word, s3cret, is taken; the confirmation line masks it with six asterisks, its
// length, around its stored form from password_encrypt.
TEST(ConsoleSetupMenu, PasswordIsReadWithoutEchoAndConfirmedMasked) {
  MenuRun run("");
  run.enter_settings_menu();
  run.terminal->type("4\n");
  run.terminal->answer("POP3サーバのパスワードは？:", "s3cret more");
  std::string shown = run.terminal->read_until(menu_prompt);
  std::string stored = password_encrypt("s3cret");
  EXPECT_EQ(shown.rfind("[******] -> [" + stored + "] ->[******]\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("( 4) - POPパスワード         [" + stored + "]※暗号化済\n"),
            std::string::npos);
  // A password the settings file could not give back whole is refused.
  run.terminal->type("10\n");
  // A 249-byte password is refused with a message naming 248 bytes as the limit, and the stored
  // SMTP password stays as it was.
  run.terminal->answer("smtpサーバのパスワードは？:", std::string(249, 'p'));
  std::string refused = run.terminal->read_until(menu_prompt);
  EXPECT_EQ(refused.rfind("パスワードが長すぎます(248バイトまで)。変更しませんでした。\n", 0), 0u);
  EXPECT_NE(refused.find("(10) - SMTPパスワード        [5A7C3E91]"), std::string::npos);
  std::string rest;
  run.terminal->type("20\n");
  run.terminal->answer("[Y/N]:", "y");
  EXPECT_EQ(run.terminal->wait_for_exit(&rest), 0);
  EXPECT_NE(read_file(run.ini_path).find("POP3_PASS=" + stored + "\n"), std::string::npos);
  // The echoed y shows input is echoed again after the hidden password prompt.
  EXPECT_EQ(rest, "y\n");
}

TEST(ConsoleSetupMenu, InterruptingThePasswordPromptTurnsEchoBackOn) {
  TempDir dir;
  dir.write_file("orvel.ini", "");
  OrvelInvocation invocation;
  // The shell outlives the interrupted orvel and shows the terminal's settings afterwards.
  invocation.program = "/bin/sh";
  invocation.argv0 = "sh";
  // With sh -c, the first argument after the script becomes $0, so "$0" runs orvel; the shell
  // ignores the interrupt itself and then prints the terminal settings.
  invocation.args = {"-c", "trap '' INT; \"$0\"; echo; stty -a; echo settings-shown", ORVEL_BINARY};
  invocation.cwd = dir.path();
  invocation.env = {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
  PtySession terminal(invocation);
  terminal.answer(menu_prompt, "2");
  terminal.answer(menu_prompt, "4");
  terminal.read_until("POP3サーバのパスワードは？:");
  // 0x03 typed on the pseudo-terminal is the interrupt character.
  terminal.type("\x03");
  std::string settings = terminal.read_until("settings-shown");
  // stty -a lists "echo" when echo is on and "-echo" when off; the surrounding spaces keep related
  // flags such as echoe from matching.
  EXPECT_NE(settings.find(" echo "), std::string::npos) << settings;
  EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
  terminal.wait_for_exit();
}

// End of input at the main menu or at a settings prompt leaves with status 0, prints nothing more,
// and leaves the file as it was even though the port had just been changed to 587.
TEST(ConsoleSetupMenu, EndOfInputLeavesWithoutSaving) {
  for (bool in_settings_menu : {false, true}) {
    SCOPED_TRACE(in_settings_menu ? "at a settings prompt" : "at the main menu");
    MenuRun run("[POP3]\nPOP3_SERVER=old\n");
    if (in_settings_menu) {
      run.enter_settings_menu();
      run.item("11", "[デフォルトは25です。]:", "587");
      run.terminal->type("2\n");
      run.terminal->read_until("POP3サーバ名またはIPアドレスは？:");
    } else {
      run.terminal->read_until(menu_prompt);
    }
    run.terminal->end_input();
    std::string rest;
    EXPECT_EQ(run.terminal->wait_for_exit(&rest), 0);
    EXPECT_EQ(rest, "");
    EXPECT_EQ(read_file(run.ini_path), "[POP3]\nPOP3_SERVER=old\n");
  }
}

// The settings file sits in its own subfolder, which is removed while orvel waits to confirm the
// save.
TEST(ConsoleSetupMenu, AFailedSaveSaysSoAndKeepsTheMenu) {
  TempDir dir;
  std::string folder = std::filesystem::path(dir.write_file("settings/orvel.ini", "[POP3]\n"))
                           .parent_path()
                           .string();
  OrvelInvocation invocation;
  invocation.cwd = folder;
  invocation.env = {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}};
  PtySession terminal(invocation);
  terminal.answer(menu_prompt, "2");
  terminal.answer(menu_prompt, "20");
  terminal.read_until("[Y/N]:");
  // The file was found at the start; its folder is gone by the time it is saved.
  std::filesystem::remove_all(folder);
  terminal.type("y\n");
  std::string shown = terminal.read_until(menu_prompt);
  // The failure message names the full path, and the settings menu follows after a blank line, so
  // orvel does not exit.
  EXPECT_EQ(shown.rfind("y\n" + folder + "/orvel.iniに保存できませんでした。\n\n-------", 0),
            0u)
      << shown;
  terminal.end_input();
  EXPECT_EQ(terminal.wait_for_exit(), 0);
}

// Answers from a pipe go through main menu 2, item 11 with 587, then save with yes.
TEST(ConsoleSetupMenu, AnswersFromAPipeWork) {
  TempDir dir;
  std::string ini_path = dir.write_file("orvel.ini", "");
  OrvelInvocation invocation;
  invocation.cwd = dir.path();
  invocation.stdin_data = "2\n11\n587\n20\ny\n";
  OrvelResult result = run_orvel(invocation);
  EXPECT_EQ(result.exit_status, 0);
  // Output to a pipe carries no escape codes at all, even without NO_COLOR.
  EXPECT_EQ(result.out.find('\033'), std::string::npos);
  EXPECT_NE(read_file(ini_path).find("SMTP_PORT=587\n"), std::string::npos);
  // Input that ends early leaves like the main menu's end item.
  invocation.stdin_data = "2\n11\n";
  result = run_orvel(invocation);
  EXPECT_EQ(result.exit_status, 0);
  // Input ending at the port prompt leaves without saving, so the file still holds the 587 saved
  // by the first run.
  EXPECT_NE(read_file(ini_path).find("SMTP_PORT=587\n"), std::string::npos);
}

}  // namespace
