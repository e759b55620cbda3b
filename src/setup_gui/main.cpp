// orvel-setup: the setup dialog, and the console setup menu when the user asks for it there.
#include <QApplication>
#include <optional>
#include <string>
#include <string_view>

#include "core/options.h"
#include "driver/console_sign_in.h"
#include "driver/information.h"
#include "driver/result.h"
#include "platform/codepage.h"
#include "platform/display.h"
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
  return graphical_display_reachable() || environment_names_any({"QT_QPA_PLATFORM"});
}

int run_console_menu(Settings& settings, const std::string& program_name) {
  terminal_set_title("ORVELコマンドライン設定版");
  Options options;
  options.program_name = program_name;
  console_setup_menu(
      settings, [&options] { print_help(options); }, console_oauth_sign_in);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Chosen before Qt starts, which may switch the process to a UTF-8 locale of its own.
  select_code_page_from_locale();
  SetupArguments arguments = read_arguments(argc, argv);
  std::optional<std::string> settings_path = find_settings_save_file(arguments.program_path);
  // Where orvel itself would fail with 16, so does its dialog.
  if (!settings_path) {
    print_failure(Failure{ResultCode::unknown_error}, false);
    return exit_status_of(ResultCode::unknown_error);
  }
  Settings settings = load_settings(*settings_path);

  if (!window_system_available()) return run_console_menu(settings, arguments.program_name);
  QApplication application(argc, argv);
  if (setup_dialog(arguments.program_path, settings)) {
    return run_console_menu(settings, arguments.program_name);
  }
  return 0;
}
