#include "driver/setup_mode.h"

#include "driver/console_sign_in.h"
#include "driver/information.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "settings/console_setup_menu.h"

namespace {

// Hands over to the setup dialog beside this program. The dialog is told this program's path and
// name: the settings file beside a program is named after that program, so the dialog must search
// for this program's file, not for its own.
void start_setup_dialog(const std::string& program_name) {
  std::optional<std::string> program = own_program_path();
  if (!program) return;
  std::string dialog = program->substr(0, program->rfind('/') + 1) + "orvel-setup";
  terminal_set_title("ORVEL");
  replace_process(dialog,
                  {"orvel-setup", "--program-path=" + *program, "--program-name=" + program_name});
}

}  // namespace

int run_setup_mode(Settings& settings, const Options& options) {
  // A display that is named but gone (a stale forwarded one) would make the dialog abort.
  if (graphical_display_reachable()) start_setup_dialog(options.program_name);
  terminal_set_title("ORVELコマンドライン設定版");
  console_setup_menu(
      settings, [&options] { print_help(options); }, console_oauth_sign_in);
  return 0;
}
