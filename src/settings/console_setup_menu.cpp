/*
 * Runs the interactive console setup. main_menu loops until choice 3; choice 2 enters
 * settings_menu, which redraws the current values and reads a number each turn. Numbered items are
 * dispatched through settings_items, whose entries hold a prompt, an action and a pointer to the
 * int or text field of Settings that the action edits in place. Choice 18 hands the settings to
 * the sign-in callback, 21 goes back after a confirmation, and 20 saves and throws MenuEnded. That
 * exception leaves both loops and is caught in console_setup_menu, so saving and choice 3 both end
 * with a normal return.
 */
#include "settings/console_setup_menu.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "settings/console_setup_menu_input.h"
#include "settings/ini_file.h"
#include "settings/password.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

namespace {

// The version text comes from a build-time macro.
constexpr const char* version_text = ORVEL_VERSION_TEXT;
// Upper bound handed to menu_read_word for every typed text and password.
constexpr std::size_t word_limit = 255;
// A longer password encrypts to more hexadecimal digits than the settings file gives back.
constexpr std::size_t password_limit = 248;
constexpr const char* number_prompt = "番号を入力し、[Enter]キーを押して下さい。:";

void print_text(std::string_view fixed_text) {
  console_write(output_text(fixed_text));
}

void print_in_colour(ConsoleColour colour, std::string_view fixed_text) {
  // Colour is reset to normal after each text, so later output is never coloured by it.
  terminal_set_colour(colour);
  print_text(fixed_text);
  terminal_set_colour(ConsoleColour::normal);
}

// ---- Main menu ----

const char* const main_menu_lines[] = {
    "(1) - オプション一覧\n",
    "(2) - 各種認証の設定\n",
    "       ・POP3 before SMTP,APOP\n",
    "       ・SMTP認証\n",
    "       ・SMTPS/POPS(SMTP/POP over SSL)\n",
    "(3) - 終了\n",
};

void print_main_menu() {
  console_printf("-- ORVEL %s 設定メニュー --\n", version_text);
  for (const char* line : main_menu_lines) print_text(line);
  print_in_colour(ConsoleColour::prompt, number_prompt);
}

// ---- Settings menu ----

const char* const auth_method_texts[] = {
    "AUTH CRAM-MD5を利用(標準)]\n",
    "AUTH PLAINを利用]\n",
    "AUTH LOGINを利用]\n",
    "AUTH XOAUTH2を利用(OAuth 2.0)]\n",
    "AUTH OAUTHBEARERを利用(OAuth 2.0)]\n",
};

// Only these two values take a token; row 18 is shown only then, though settings_menu still calls
// sign_in for 18 whenever it is set.
bool uses_oauth(const Settings& run) {
  return run.smtp_auth == 4 || run.smtp_auth == 5;
}

// Prints the stored encrypted text, never a decrypted password.
void print_password_row(const char* fixed_format, const std::string& stored_text) {
  console_printf(fixed_format, stored_text.c_str());
  print_in_colour(ConsoleColour::notice, "※暗号化済\n");
}

void print_pop_rows(const Settings& run) {
  print_text("▽-<POPサーバ関連> -----------------------------------\n");
  // The APOP choice is shown only while POP before SMTP is 1.
  if (run.pop_before_smtp == 1) {
    print_text("( 1) - POP before SMTPとAPOP [使う/");
    print_text(run.use_apop == 1 ? "APOPを利用]\n" : "APOPは使わない(標準)]\n");
  } else {
    print_text("( 1) - POP before SMTP有無   [使わない]\n");
  }
  console_printf("( 2) - POPサーバ             [%s]\n", run.pop3_server.c_str());
  console_printf("( 3) - POPユーザアカウント   [%s]\n", run.pop3_user.c_str());
  print_password_row("( 4) - POPパスワード         [%s]", run.pop3_password);
  console_printf("( 5) - POPサーバポート番号   [%d] 標準:110\n", run.pop3_port);
  console_printf("( 6) - 遅延待ち時間(msec)    [%d] 標準:300\n", run.pop3_after_wait_ms);
  console_printf("( 7) - タイムアウト時間(sec) [%d] 標準:10\n", run.pop3_timeout_s);
}

void print_smtp_rows(const Settings& run) {
  print_text("▽-<SMTPサーバ関連> ----------------------------------\n");
  // A hand-edited method above 5 means no authentication to the run, so it is shown as such.
  if (run.smtp_auth >= 1 && run.smtp_auth <= 5) {
    print_text("( 8) - SMTP認証              [使う/");
    // Indexed from one: smtp_auth 3 picks the third text, AUTH LOGIN.
    print_text(auth_method_texts[run.smtp_auth - 1]);
  } else {
    print_text("( 8) - SMTP認証              [使わない]\n");
  }
  console_printf("( 9) - SMTPユーザアカウント  [%s]\n", run.smtp_user.c_str());
  print_password_row("(10) - SMTPパスワード        [%s]", run.smtp_password);
  console_printf("(11) - SMTPサーバポート番号  [%d] 標準:25\n", run.smtp_port);
}

void print_ssl_rows(const Settings& run) {
  print_text("▽-<SSL暗号化関連> ----------------------------------\n");
  // Any positive smtp_ssl is shown as on.
  print_text(run.smtp_ssl > 0 ? "(12) - SMTPS                 [使う]\n"
                              : "(12) - SMTPS                 [使わない]\n");
  console_printf("(13) - SMTPSサーバポート番号 [%d] 標準:465\n", run.smtps_port);
  print_text(run.pop_ssl > 0 ? "(14) - POPS                  [使う]\n"
                             : "(14) - POPS                  [使わない]\n");
  console_printf("(15) - POPS サーバポート番号 [%d] 標準:995\n", run.pops_port);
  // Rows 16 and 17 are listed only when SMTPS is on, but carry_out_item runs them either way.
  if (run.smtp_ssl > 0) {
    print_text(run.ssl_tls != 0 ? "(16) - TLSを使う\n" : "(16) - SSLv2/v2を使う\n");
    print_text(run.starttls > 0 ? "(17) - STARTTLSを使う\n" : "(17) - STARTTLSを使わない\n");
  }
}

void print_settings_menu(const Settings& run) {
  console_printf("\n------- ORVEL %s POP3/SMTP認証 設定メニュー -------\n\n", version_text);
  print_pop_rows(run);
  print_smtp_rows(run);
  print_ssl_rows(run);
  if (uses_oauth(run)) {
    print_text("▽-<OAuth 2.0> ---------------------------------------\n");
    print_text("(18) - OAuth 2.0 サインイン\n");
  }
  print_text("------------------------------------------------------\n");
  console_printf("(20) - セーブ終了            [%s]\n", run.settings_path.c_str());
  print_text("(21) - メインメニューに戻る\n");
}

// ---- Items ----

// Every answer of the settings menu starts on a fresh line: what was typed ahead is dropped before
// the prompt appears.
void ask(std::string_view fixed_prompt) {
  // Dropping buffered input first keeps keys typed ahead from answering the new prompt.
  terminal_discard_pending_input();
  print_text(fixed_prompt);
}

struct SettingsItem;
using ItemAction = void (*)(const SettingsItem& item, Settings& settings);

// Yes/no and number actions use number_field, text and password actions use text_field; items 1
// and 8 use neither and set their fields themselves, and an omitted pointer stays null.
struct SettingsItem {
  int number;
  const char* prompt;
  ItemAction carry_out;
  int Settings::*number_field;
  std::string Settings::*text_field;
};

void answer_yes_no(const SettingsItem& item, Settings& settings) {
  ask(item.prompt);
  // Stores 1 when menu_read_yes is true, else 0.
  settings.*item.number_field = menu_read_yes() ? 1 : 0;
}

void answer_number(const SettingsItem& item, Settings& settings) {
  ask(item.prompt);
  // When menu_read_number gives nothing, the field keeps its value.
  if (std::optional<int> value = menu_read_number()) settings.*item.number_field = *value;
}

void answer_text(const SettingsItem& item, Settings& settings) {
  ask(item.prompt);
  settings.*item.text_field = menu_read_word(word_limit);
}

void answer_password(const SettingsItem& item, Settings& settings) {
  // Echo stays off while the password is typed and is turned back on before the length check, so
  // it is restored on both paths.
  terminal_discard_pending_input();
  terminal_set_echo(false);
  print_text(item.prompt);
  std::string password = menu_read_word(word_limit);
  terminal_set_echo(true);
  // For example, 250 bytes is refused: the plaintext is wiped and the field keeps its stored text.
  if (password.size() > password_limit) {
    wipe_secret(password);
    print_in_colour(ConsoleColour::notice,
                    "パスワードが長すぎます(248バイトまで)。変更しませんでした。\n");
    return;
  }
  // Only the encrypted text enters the settings; the mask is built from the typed length before
  // the plaintext is wiped.
  std::string stored = password_encrypt(password);
  settings.*item.text_field = stored;
  std::string typed_mask(password.size(), '*');
  wipe_secret(password);
  console_printf("[%s] -> [%s] ->", typed_mask.c_str(), stored.c_str());
  // Decrypting again shows that the stored text gives back a password of the length typed.
  std::string decrypted_mask(password_decrypt(stored).text().size(), '*');
  console_printf("[%s]\n", decrypted_mask.c_str());
}

void answer_pop_before_smtp(const SettingsItem& item, Settings& run) {
  ask(item.prompt);
  // Answering no clears pop_before_smtp and leaves use_apop as it was.
  if (!menu_read_yes()) {
    run.pop_before_smtp = 0;
    return;
  }
  run.pop_before_smtp = 1;
  ask("APOPを使用する？[Y/N]:");
  run.use_apop = menu_read_yes() ? 1 : 0;
}

void answer_smtp_auth(const SettingsItem& item, Settings& run) {
  ask(item.prompt);
  if (!menu_read_yes()) {
    run.smtp_auth = 0;
    return;
  }
  ask("(OAuth 2.0 4:AUTH XOAUTH2 5:AUTH OAUTHBEARER)\n");
  print_text("1:AUTH CRAM-MD5(標準) 2:AUTH PLAIN 3:AUTH-LOGIN ?[1-3]:");
  std::optional<int> method = menu_read_number();
  // A missing or out-of-range answer, such as 7, turns authentication off with 0.
  run.smtp_auth = method && *method >= 1 && *method <= 5 ? *method : 0;
}

using R = Settings;
// Entries are found by number, not by position. Numbers 18, 20 and 21 are handled in
// settings_menu, and any other number not listed here does nothing and the menu is redrawn.
const SettingsItem settings_items[] = {
    {1, "POP before SMTPを使用する？[Y/N]:", answer_pop_before_smtp},
    {2, "POP3サーバ名またはIPアドレスは？:", answer_text, nullptr, &R::pop3_server},
    {3, "POP3サーバのアカウントは？:", answer_text, nullptr, &R::pop3_user},
    {4, "POP3サーバのパスワードは？:", answer_password, nullptr, &R::pop3_password},
    {5, "POP3サーバのポート番号は？[デフォルトは110です。]:", answer_number, &R::pop3_port},
    {6, "遅延待ち時間(msec)[デフォルトは300]？:", answer_number, &R::pop3_after_wait_ms},
    {7, "タイムアウト時間(sec)[デフォルトは10]？:", answer_number, &R::pop3_timeout_s},
    {8, "SMTP認証を使用する？[Y/N]:", answer_smtp_auth},
    {9, "SMTPユーザのアカウントは？:", answer_text, nullptr, &R::smtp_user},
    {10, "smtpサーバのパスワードは？:", answer_password, nullptr, &R::smtp_password},
    {11, "メールサーバのポート番号は？[デフォルトは25です。]:", answer_number, &R::smtp_port},
    {12, "SMTPS (SMTP over SSL)を使用する？[Y/N]:", answer_yes_no, &R::smtp_ssl},
    {13, "SMPTSサーバのポート番号は？[デフォルトは465です。]:", answer_number, &R::smtps_port},
    {14, "POPS (POP over SSL)を使用する？[Y/N]:", answer_yes_no, &R::pop_ssl},
    {15, "POPSサーバのポート番号は？[デフォルトは995です。]:", answer_number, &R::pops_port},
    {16, "SSLにTLSを使用する？[Y/N] [デフォルトはSSLv2v3を使用します。]:", answer_yes_no,
     &R::ssl_tls},
    {17, "STARTTLSを使用する？[Y/N] [デフォルトは使用しません。]:", answer_yes_no, &R::starttls},
};

// ---- Saving ----

bool save_all_keys(const Settings& settings) {
  std::vector<IniValue> values;
  for (const SettingKey& entry : settings_keys()) {
    // Only keys marked saved_by_menu are written, each rendered as text from the current settings.
    if (!entry.saved_by_menu) continue;
    values.push_back({entry.section, entry.key, setting_value_text(settings, entry)});
  }
  // The short-circuit means nothing is written when the folder cannot be prepared.
  return prepare_settings_folder(settings.settings_path) &&
         ini_write_values(settings.settings_path, values);
}

// Item 20. A save that fails says so and keeps the menu, so that no change is lost silently.
void save_and_end(const Settings& settings) {
  terminal_discard_pending_input();
  console_printf("%sに設定を保存します。よろしいですか？[Y/N]:", settings.settings_path.c_str());
  if (!menu_read_yes()) return;
  // MenuEnded passes out through settings_menu and main_menu, so a successful save ends the whole
  // menu.
  if (save_all_keys(settings)) throw MenuEnded{};
  terminal_set_colour(ConsoleColour::notice);
  console_printf("%sに保存できませんでした。\n", settings.settings_path.c_str());
  terminal_set_colour(ConsoleColour::normal);
}

// Item 21: true when the user confirms going back to the main menu.
bool confirm_main_menu() {
  ask("メインメニューに戻ります。よろしいですか？[Y/N]:");
  return menu_read_yes();
}

// Every entry with the number runs; the table holds each of 1 to 17 once.
void carry_out_item(int number, Settings& settings) {
  for (const SettingsItem& item : settings_items) {
    if (item.number == number) item.carry_out(item, settings);
  }
}

// Returns when the user goes back to the main menu; the changes stay in `settings`.
void settings_menu(Settings& settings, const std::function<void(const Settings&)>& sign_in) {
  for (;;) {
    print_settings_menu(settings);
    terminal_discard_pending_input();
    print_in_colour(ConsoleColour::prompt, number_prompt);
    std::optional<int> choice = menu_read_number();
    // Input that is not a number just redraws the menu.
    if (!choice) continue;
    if (*choice == 20) {
      save_and_end(settings);
    } else if (*choice == 21) {
      if (confirm_main_menu()) return;
    } else if (*choice == 18 && sign_in) {
      sign_in(settings);
    } else {
      carry_out_item(*choice, settings);
    }
  }
}

void main_menu(Settings& settings, const std::function<void()>& show_option_help,
               const std::function<void(const Settings&)>& sign_in) {
  terminal_set_colour(ConsoleColour::normal);
  for (;;) {
    print_main_menu();
    std::optional<int> choice = menu_read_number();
    // An empty optional matches none of the numbers, so invalid input redraws the main menu.
    if (choice == 1) {
      show_option_help();
    } else if (choice == 2) {
      settings_menu(settings, sign_in);
    } else if (choice == 3) {
      return;
    }
  }
}

}  // namespace

void console_setup_menu(Settings& settings, const std::function<void()>& show_option_help,
                        const std::function<void(const Settings&)>& sign_in) {
  // Only MenuEnded is caught here; any other exception propagates to the caller.
  try {
    main_menu(settings, show_option_help, sign_in);
  } catch (const MenuEnded&) {
  }
}
