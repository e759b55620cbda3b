/*
 * Runs the setup form. create_setup_dialog lays the window out, connects the buttons, then fills
 * every control from the settings file. setup_dialog shows the form modally and reports whether
 * the user chose the console menu. A save collects the controls through saved_keys into a list of
 * IniValue, adds any newly encrypted passwords and the SSL method, and writes the list into
 * orvel.ini in the folder field's folder. SetupDialog is the shared state: it holds the file path,
 * the password texts the dialog last showed, and the Settings the console menu goes on with. Key
 * names reach the settings table through find_setting_key.
 */
#include "setup_gui/setup_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "settings/ini_file.h"
#include "settings/password.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "setup_gui/sign_in_window.h"

namespace {

// Form fields are read from the file with this capacity, whatever per-key capacity the settings
// table gives.
constexpr std::size_t read_capacity = 1024;
// A longer password encrypts to more hexadecimal digits than the settings file gives back.
constexpr std::size_t password_limit = 248;
constexpr const char* settings_file_name = "orvel.ini";
constexpr const char* browse_title = "ORVEL設定";
// The project publishes no web address of its own, so the label stays empty rather than show a
// made-up one.
constexpr const char* maker_web_address = "";

// Only for literals in this source, which are UTF-8.
QString utf8(const char* fixed_text) {
  return QString::fromUtf8(fixed_text);
}

// Settings-file texts are in the program's code page, as orvel reads them.
QString from_program_text(const std::string& text) {
  // Under code page 932 the text is converted first. A text that cannot be converted shows as an
  // empty field.
  if (current_code_page() == CodePage::utf8) return QString::fromUtf8(text);
  return QString::fromUtf8(cp932_to_utf8(text).value_or(std::string()));
}

// The reverse of from_program_text: the form's text goes back into the program's code page through
// output_text.
std::string to_program_text(const QString& text) {
  return output_text(text.toUtf8().toStdString());
}

// File names are bytes; Qt shows them in the encoding of the file system.
QString from_path(const std::string& path) {
  return QFile::decodeName(path.c_str());
}
std::string to_path(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// no_is_default chooses which button Enter presses. Saving defaults to Yes, and switching to the
// console defaults to No.
bool ask_yes_no(QWidget* parent, const char* caption, const char* question, bool no_is_default) {
  QMessageBox box(QMessageBox::Question, utf8(caption), utf8(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(no_is_default ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void tell(QWidget* parent, QMessageBox::Icon icon, const char* caption, const QString& text) {
  QMessageBox box(icon, utf8(caption), text, QMessageBox::Ok, parent);
  box.exec();
}

// ---- Filling the form ----

// A control and the settings key it shows; section and default come from the settings table.
struct ControlKey {
  ControlId id;
  const char* key;
  // The dialog shows an empty field, not the reader's placeholder, for an account not yet set.
  const char* shown_default = nullptr;
};

// The lookup result is dereferenced as is, so every key in the ControlKey tables must be spelled
// exactly as in the settings table.
const SettingKey& setting_of(const ControlKey& entry) {
  return *find_setting_key(entry.key);
}

// Rows without shown_default fall back to the table default. A number key shows its decimal
// default, such as "25" for SMTP_PORT, and a password key shows its stored-form default.
const ControlKey text_keys[] = {
    {smtp_port_field, "SMTP_PORT"},        {smtp_user_field, "SMTP_USER", ""},
    {smtp_password_field, "SMTP_PASS"},    {smtps_port_field, "SMTPS_PORT"},
    {pop3_server_field, "POP3_SERVER"},    {pop3_port_field, "POP3_PORT"},
    {pop3_user_field, "POP3_USER", ""},    {pop3_password_field, "POP3_PASS"},
    {pops_port_field, "POPS_PORT"},        {pop3_after_wait_field, "POP3_AFTER_WAIT"},
    {pop3_timeout_field, "POP3_TIME_OUT"},
};

// Each switch is checked when its value in the file is above zero.
const ControlKey switch_keys[] = {
    {smtp_ssl_check, "SSL_USE"},    {pop_before_smtp_check, "POP3_USE"}, {apop_check, "APOP_USE"},
    {pop_ssl_check, "SSL_USE_POP"}, {starttls_check, "SSL_STARTTLS"},
};

const char* const auth_method_items[] = {
    "使用しない", "AUTH CRAM-MD5(標準)",      "AUTH PLAIN",
    "AUTH-LOGIN", "AUTH XOAUTH2 (OAuth 2.0)", "AUTH OAUTHBEARER (OAuth 2.0)"};

// Reads the file at dialog_settings_path, not the Settings value, so the path must already be set.
// A value outside the item range, for example 7, leaves the combo with no selection (index -1).
void fill_auth_methods(SetupDialog& dialog) {
  QComboBox* combo = control<QComboBox>(dialog, smtp_auth_combo);
  combo->clear();
  for (const char* item : auth_method_items) combo->addItem(utf8(item));
  const SettingKey& auth = *find_setting_key("SMTP_AUTH");
  int method = ini_read_int(dialog.dialog_settings_path, auth.section, auth.key, 0);
  combo->setCurrentIndex(method >= 0 && method < combo->count() ? method : -1);
}

// ---- Saving ----

// Written in this order, each as its control holds it; the passwords and the SSL method follow.
// The order is the dialog's own: keys it adds to a file appear in it.
const ControlKey saved_keys[] = {
    {pop_before_smtp_check, "POP3_USE"},
    {apop_check, "APOP_USE"},
    {pop3_server_field, "POP3_SERVER"},
    {pop3_port_field, "POP3_PORT"},
    {pop3_after_wait_field, "POP3_AFTER_WAIT"},
    {pop3_timeout_field, "POP3_TIME_OUT"},
    {pop3_user_field, "POP3_USER"},
    {smtp_auth_combo, "SMTP_AUTH"},
    {smtp_user_field, "SMTP_USER"},
    {smtp_port_field, "SMTP_PORT"},
    {smtp_ssl_check, "SSL_USE"},
    {pop_ssl_check, "SSL_USE_POP"},
    {smtps_port_field, "SMTPS_PORT"},
    {pops_port_field, "POPS_PORT"},
};

// The widget must be a check box, combo box or line edit. A check box gives "1" or "0", a combo
// gives its index, so a combo with no selection writes "-1", and a line edit gives its text in the
// program's code page.
std::string control_value(QWidget* widget) {
  if (auto* check = qobject_cast<QCheckBox*>(widget)) return check->isChecked() ? "1" : "0";
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return std::to_string(combo->currentIndex());
  return to_program_text(qobject_cast<QLineEdit*>(widget)->text());
}

// Accepts the folder with or without a trailing slash: "/home/u" and "/home/u/" both give
// "/home/u/orvel.ini". An empty folder gives the bare file name.
std::string folder_settings_path(const QString& folder) {
  std::string path = to_path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + settings_file_name;
}

// Pairs a password control with the SetupDialog member that records what the dialog last put in
// it, and with its settings key.
struct PasswordField {
  ControlId id;
  QString SetupDialog::*shown;
  const char* key;
};

const PasswordField password_fields[] = {
    {smtp_password_field, &SetupDialog::shown_smtp_password, "SMTP_PASS"},
    {pop3_password_field, &SetupDialog::shown_pop3_password, "POP3_PASS"},
};

// A new password in the field becomes its stored text (shown to the user first); none when the
// field holds no new password or one too long to store.
std::optional<std::string> new_stored_password(SetupDialog& dialog, const PasswordField& field) {
  QString typed = control<QLineEdit>(dialog, field.id)->text();
  // A field that still shows the recorded text, or only its start, holds no new password. With
  // "ABCDEF" recorded, a field reading "ABC" is not treated as new.
  if (typed.isEmpty() || (dialog.*field.shown).startsWith(typed)) return std::nullopt;
  std::string password = to_program_text(typed);
  // The limit is counted in bytes of the code-page text, not in characters.
  std::size_t length = password.size();
  if (length > password_limit) {
    // The plain text is wiped on both paths before the function returns.
    wipe_secret(password);
    tell(dialog.window.get(), QMessageBox::Warning, "暗号化",
         utf8("パスワードが長すぎます(248バイトまで)。パスワードは保存しませんでした。"));
    return std::nullopt;
  }
  std::string stored = password_encrypt(password);
  wipe_secret(password);
  // The console menu, when the user switches to it, goes on from what the dialog stored.
  dialog.settings.*find_setting_key(field.key)->text_field = stored;
  // Shows one asterisk per byte of the password next to its stored form, never the password
  // itself.
  QString message =
      QString::fromUtf8("[%1] -> [%2] 暗号化します。")
          .arg(QString(static_cast<qsizetype>(length), '*'), QString::fromLatin1(stored.c_str()));
  tell(dialog.window.get(), QMessageBox::Information, "暗号化", message);
  return stored;
}

// ---- Buttons ----

void on_save(SetupDialog& dialog) {
  // Cancelling also clears any earlier outcome from the status line.
  QLabel* status = control<QLabel>(dialog, status_line);
  if (!ask_yes_no(dialog.window.get(), "設定保存", "ovrel.iniに設定を保存しますか？", false)) {
    status->clear();
    return;
  }
  // Failed writes are reported: the user must not believe settings are stored that are not.
  const char* outcome =
      setup_dialog_save(dialog) ? "%1に保存しました。" : "%1に保存できませんでした。";
  // The path shown is the one setup_dialog_save has just derived from the folder field.
  status->setText(utf8(outcome).arg(from_path(dialog.dialog_settings_path)));
}

void on_browse(SetupDialog& dialog) {
  std::optional<QString> chosen = browse_save_folder(dialog);
  if (!chosen) return;
  // Adds the trailing slash so the field matches the folder form that setup_dialog_init puts
  // there.
  if (!chosen->endsWith('/')) chosen->append('/');
  control<QLineEdit>(dialog, save_folder_field)->setText(*chosen);
}

void on_console(SetupDialog& dialog) {
  if (!ask_yes_no(dialog.window.get(), "設定方法変更",
                  "従来のコマンドライン（DOS窓）で設定をしますか？", true)) {
    return;
  }
  // accept() ends the exec() in setup_dialog, which returns this flag; main then runs the console
  // menu on dialog.settings.
  dialog.console_requested = true;
  dialog.window->accept();
}

// The [OAUTH2] keys as the settings file holds them, for the user in the form (saved or not).
void on_sign_in(SetupDialog& dialog) {
  // Loads the file afresh, then replaces only the SMTP user with the field's unsaved text. The
  // remaining keys, the [OAUTH2] ones among them, come from the file.
  Settings settings = load_settings(dialog.dialog_settings_path);
  settings.smtp_user = to_program_text(control<QLineEdit>(dialog, smtp_user_field)->text());
  std::optional<OAuthFailure> failure = run_sign_in_window(dialog.window.get(), settings);
  if (failure) {
    tell(dialog.window.get(), QMessageBox::Warning, "OAuth 2.0 サインイン",
         QString::fromUtf8(failure->reason_line));
  } else {
    tell(dialog.window.get(), QMessageBox::Information, "OAuth 2.0 サインイン",
         utf8("サインインしました。トークンを保存しました。"));
  }
}

void connect_buttons(SetupDialog& dialog) {
  // The slot captures dialog by reference, which holds because the window that owns the buttons is
  // destroyed before the rest of SetupDialog.
  auto on_click = [&dialog](ControlId id, void (*handler)(SetupDialog&)) {
    QObject::connect(control<QPushButton>(dialog, id), &QPushButton::clicked,
                     [&dialog, handler] { handler(dialog); });
  };
  on_click(save_button, on_save);
  on_click(browse_button, on_browse);
  on_click(console_button, on_console);
  on_click(oauth_sign_in_button, on_sign_in);
  // Ending leaves console_requested false, so setup_dialog reports no console request.
  QObject::connect(control<QPushButton>(dialog, end_button), &QPushButton::clicked,
                   dialog.window.get(), &QDialog::reject);
}

// Runs after the fixed size is set in layout, so the frame moved to the centre has its final size.
// Without a screen the window keeps its position.
void centre_on_screen(QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) return;
  QRect frame = window->geometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace

void setup_dialog_init(SetupDialog& dialog) {
  // Falls back to "/orvel.ini" when no settings file is found. located_settings_path keeps this
  // start for the folder chooser.
  dialog.dialog_settings_path = find_settings_save_file(dialog.program_path).value_or("/orvel.ini");
  dialog.located_settings_path = dialog.dialog_settings_path;
  const std::string& path = dialog.dialog_settings_path;
  // Keeps the trailing slash: "/a/b/orvel.ini" gives "/a/b/". With no slash, rfind gives npos, and
  // npos + 1 wraps to 0, so the folder is empty.
  QString folder = from_path(path.substr(0, path.rfind('/') + 1));
  control<QLineEdit>(dialog, save_folder_field)->setText(folder);
  control<QLineEdit>(dialog, file_name_field)->setText(utf8(settings_file_name));
  dialog.window->setWindowTitle(utf8("ORVEL初期設定　ver " ORVEL_VERSION_TEXT));
  fill_auth_methods(dialog);
  for (const ControlKey& entry : text_keys) {
    const SettingKey& setting = setting_of(entry);
    const char* shown_default = entry.shown_default ? entry.shown_default : setting.default_text;
    std::string text =
        ini_read_text(path, setting.section, setting.key, shown_default, read_capacity);
    control<QLineEdit>(dialog, entry.id)->setText(from_program_text(text));
  }
  // Recorded after the fields are filled, so a stored password left untouched is not encrypted
  // again on the next save.
  dialog.shown_smtp_password = control<QLineEdit>(dialog, smtp_password_field)->text();
  dialog.shown_pop3_password = control<QLineEdit>(dialog, pop3_password_field)->text();
  for (const ControlKey& entry : switch_keys) {
    const SettingKey& setting = setting_of(entry);
    control<QCheckBox>(dialog, entry.id)
        ->setChecked(ini_read_int(path, setting.section, setting.key, 0) > 0);
  }
  // An SSL_TLS of 0 selects the SSL radio, and any other value selects TLS; setup_dialog_save
  // writes the same mapping back.
  bool ssl_method = ini_read_int(path, "SSL", "SSL_TLS", 0) == 0;
  control<QRadioButton>(dialog, ssl_method ? ssl_method_radio : tls_method_radio)->setChecked(true);
}

bool setup_dialog_save(SetupDialog& dialog) {
  // Recomputed on each save, so changing the folder field sends this save, and those that follow,
  // to the new folder.
  dialog.dialog_settings_path =
      folder_settings_path(control<QLineEdit>(dialog, save_folder_field)->text());
  std::vector<IniValue> values;
  for (const ControlKey& entry : saved_keys) {
    const SettingKey& setting = setting_of(entry);
    values.push_back({setting.section, setting.key, control_value(dialog.controls.at(entry.id))});
  }
  // Kept aside so the password fields change only after the write succeeds.
  std::vector<std::pair<const PasswordField*, std::string>> new_passwords;
  for (const PasswordField& field : password_fields) {
    if (std::optional<std::string> stored = new_stored_password(dialog, field)) {
      const SettingKey& setting = *find_setting_key(field.key);
      values.push_back({setting.section, setting.key, *stored});
      new_passwords.emplace_back(&field, *stored);
    }
  }
  bool ssl_method = control<QRadioButton>(dialog, ssl_method_radio)->isChecked();
  values.push_back({"SSL", "SSL_TLS", ssl_method ? "0" : "1"});
  values.push_back({"SSL", "SSL_STARTTLS", control_value(dialog.controls.at(starttls_check))});
  // The folder is prepared first. If either step fails, the function returns false with the
  // password fields and their records unchanged.
  if (!prepare_settings_folder(dialog.dialog_settings_path) ||
      !ini_write_values(dialog.dialog_settings_path, values)) {
    return false;
  }
  // Only a stored password may replace the typed one: after a failed write the next save must
  // still see it as new.
  for (const auto& [field, stored] : new_passwords) {
    // The stored form is hexadecimal digits, so Latin-1 decoding keeps it exact.
    QString stored_text = QString::fromLatin1(stored.c_str());
    control<QLineEdit>(dialog, field->id)->setText(stored_text);
    dialog.*field->shown = stored_text;
  }
  return true;
}

std::optional<QString> browse_save_folder(SetupDialog& dialog) {
  QFileDialog chooser(dialog.window.get(), utf8(browse_title));
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, false);
  QString start = control<QLineEdit>(dialog, save_folder_field)->text();
  // located_settings_path names the file, so the chooser takes the selectFile branch and starts
  // with that file selected.
  if (start.isEmpty()) start = from_path(dialog.located_settings_path);
  if (QFileInfo(start).isDir()) {
    chooser.setDirectory(start);
  } else {
    chooser.selectFile(start);
  }
  // Gives none when the chooser is cancelled or returns no selection.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return std::nullopt;
  return chooser.selectedFiles().first();
}

std::unique_ptr<SetupDialog> create_setup_dialog(const std::optional<std::string>& program_path,
                                                 Settings& settings) {
  // Keeps a reference to settings, so the caller's Settings must outlive the dialog.
  auto dialog = std::make_unique<SetupDialog>(settings);
  dialog->program_path = program_path;
  lay_out_setup_dialog(*dialog);
  connect_buttons(*dialog);
  // Runs after layout, because control() looks ids up with at(), which throws for an id that has
  // not been registered yet.
  setup_dialog_init(*dialog);
  control<QLabel>(*dialog, web_address_label)->setText(utf8(maker_web_address));
  control<QWidget>(*dialog, smtp_port_field)->setFocus();
  return dialog;
}

bool setup_dialog(const std::optional<std::string>& program_path, Settings& settings) {
  std::unique_ptr<SetupDialog> dialog = create_setup_dialog(program_path, settings);
  // Centred once layout has fixed the window size; exec() then blocks until accept or reject.
  centre_on_screen(dialog->window.get());
  dialog->window->exec();
  return dialog->console_requested;
}
