// The setup dialog: a form over the settings file, in which the user edits the account settings
// and saves them into a folder of their choice, or switches to the console setup menu.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/settings.h"

// The controls of the form, by their resource numbers.
enum ControlId : int {
  save_button = 1,
  end_button = 2,
  file_name_field = 1001,
  save_folder_field = 1002,
  browse_button = 1003,
  smtp_user_field = 1006,
  smtp_password_field = 1007,
  smtp_port_field = 1008,
  smtp_ssl_check = 1009,
  smtps_port_field = 1010,
  pop_before_smtp_check = 1011,
  status_line = 1012,
  apop_check = 1013,
  pop3_user_field = 1014,
  pop3_server_field = 1015,
  pop3_password_field = 1016,
  pop3_port_field = 1017,
  pop3_after_wait_field = 1018,
  pop3_timeout_field = 1019,
  smtp_auth_combo = 1020,
  pop_ssl_check = 1021,
  pops_port_field = 1022,
  console_button = 1024,
  web_address_label = 1025,
  ssl_method_radio = 1026,
  tls_method_radio = 1027,
  starttls_check = 1028,
  oauth_sign_in_button = 1029,
};

struct SetupDialog {
  explicit SetupDialog(Settings& settings) : settings(settings) {}

  // The values a console menu started from the dialog goes on with.
  Settings& settings;
  // The user asked for the console menu instead.
  bool console_requested = false;
  // The program whose settings file the dialog looks for (orvel beside the dialog program).
  std::optional<std::string> program_path;
  // The file read at the start and written by every save (the folder field's file then).
  std::string dialog_settings_path;
  // The path found at the start, where the folder chooser begins when the folder field is empty.
  std::string located_settings_path;
  // What the dialog itself last put into the password fields: a field still showing it (or the
  // start of it) holds no new password.
  QString shown_smtp_password;
  QString shown_pop3_password;
  std::map<int, QWidget*> controls;
  std::unique_ptr<QDialog> window;  // owns every control; declared last so it goes first
};

// The control with the number, as its widget type.
template <typename Widget>
Widget* control(const SetupDialog& dialog, ControlId id) {
  return static_cast<Widget*>(dialog.controls.at(id));
}

// Creates the window with every control laid out in dialog units of its font, in tab order.
// Leaves the controls empty and connects nothing.
void lay_out_setup_dialog(SetupDialog& dialog);

// The dialog ready to be shown: laid out, buttons connected, controls filled from the settings
// file found for program_path, focus on the SMTP port.
std::unique_ptr<SetupDialog> create_setup_dialog(const std::optional<std::string>& program_path,
                                                 Settings& settings);

// Finds the settings file and fills every control from it (defaults for missing keys).
void setup_dialog_init(SetupDialog& dialog);

// Writes the controls into orvel.ini in the folder shown, encrypting a changed password (after
// showing its stored form). False when the file could not be written.
bool setup_dialog_save(SetupDialog& dialog);

// Lets the user choose a folder (files are listed and may be chosen too); none when cancelled.
std::optional<QString> browse_save_folder(SetupDialog& dialog);

// Runs the dialog until the user ends it or switches to the console menu; returns whether the user
// asked for the console menu. Needs a QApplication.
bool setup_dialog(const std::optional<std::string>& program_path, Settings& settings);
