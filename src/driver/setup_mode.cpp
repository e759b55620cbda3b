#include "driver/setup_mode.h"

#include "driver/run_settings.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "settings/console_setup_menu.h"

namespace {

// Hands over to the setup dialog beside this program. The dialog is told this program's path and
// name: the settings file beside a program is named after that program, so the dialog must search
// for this program's file, not for its own.
void start_setup_dialog() {
  std::optional<std::string> program = own_program_path();
  if (!program) return;
  std::string dialog = program->substr(0, program->rfind('/') + 1) + "orvel-setup";
  terminal_set_title("ORVEL");
  replace_process(dialog, {"orvel-setup", "--program-path=" + *program,
                           "--program-name=" + run_settings.program_name});
}

}  // namespace

void run_setup_mode() {
  if (graphical_display_available()) start_setup_dialog();
  terminal_set_title("ORVELコマンドライン設定版");
  console_setup_menu();
}
