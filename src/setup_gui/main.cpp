// orvel-setup: the setup dialog, and the console setup menu when the user asks for it there.
#include <QApplication>
#include <optional>
#include <string>
#include <string_view>

#include "driver/result.h"
#include "driver/run_settings.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "settings/console_setup_menu.h"
#include "settings/settings_file.h"
#include "setup_gui/setup_dialog.h"

namespace {

struct SetupArguments {
  std::optional<std::string> program_path;
  std::string program_name = "orvel";
};

// orvel passes its own path and name when it hands over; started by itself, the dialog edits the
// settings of the orvel beside it.
SetupArguments read_arguments(int argc, char** argv) {
  SetupArguments arguments;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument.starts_with("--program-path=")) {
      arguments.program_path = std::string(argument.substr(15));
    } else if (argument.starts_with("--program-name=")) {
      arguments.program_name = std::string(argument.substr(15));
    }
  }
  if (!arguments.program_path) {
    if (std::optional<std::string> self = own_program_path()) {
      arguments.program_path = self->substr(0, self->rfind('/') + 1) + "orvel";
    }
  }
  return arguments;
}

// A display, or a platform plugin chosen outright (offscreen for the tests).
bool window_system_available() {
  return graphical_display_available() || environment_names_any({"QT_QPA_PLATFORM"});
}

[[noreturn]] void run_console_menu() {
  terminal_set_title("ORVELコマンドライン設定版");
  console_setup_menu();
}

}  // namespace

int main(int argc, char** argv) {
  // Chosen before Qt starts, which may switch the process to a UTF-8 locale of its own.
  select_code_page_from_locale();
  SetupArguments arguments = read_arguments(argc, argv);
  RunSettings& run = run_settings;
  run.program_name = arguments.program_name;
  std::optional<std::string> settings_path = find_settings_file(arguments.program_path);
  if (!settings_path) terminate_run(result_unknown_error);
  run.settings_path = *settings_path;
  load_settings();

  if (!window_system_available()) run_console_menu();
  QApplication application(argc, argv);
  setup_dialog(arguments.program_path);
  if (run.console_setup_requested) run_console_menu();
  return 0;
}
