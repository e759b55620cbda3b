#include "driver/run.h"

#include <new>

#include "driver/information.h"
#include "driver/options.h"
#include "driver/pop_runner.h"
#include "driver/result.h"
#include "driver/run_settings.h"
#include "driver/setup_mode.h"
#include "net/tls.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/process.h"
#include "protocol/smtp_session.h"
#include "settings/settings_file.h"

namespace {

// Memory runs out anywhere in the run: end it with its code rather than abort and leave staged
// files behind. The handler steps aside first, so a failure inside the ending itself aborts.
void end_run_out_of_memory() {
  std::set_new_handler(nullptr);
  terminate_run(result_out_of_memory);
}

}  // namespace

int run_program(int argc, char** argv) {
  RunSettings& run = run_settings;
  select_code_page_from_locale();
  ignore_broken_pipe_signal();
  std::set_new_handler(end_run_out_of_memory);
  run.program_name = argc > 0 ? argv[0] : "orvel";

  locate_settings_file();
  load_settings();
  if (argc <= 1) run_setup_mode();

  run.charset = Charset::iso2022jp;
  run.body_encoding = BodyEncoding::bit7;
  parse_charset_options(argc, argv);
  if (parse_options(argc, argv) == OptionOutcome::encrypt_only) {
    console_printf("\n");
    terminate_run(result_success);
  }

  if (run.recipients.empty()) terminate_run(result_no_recipients);
  if (run.mail_server.empty()) terminate_run(result_no_mail_server);
  if (run.info_mode) print_information();

  if (run.pop_before_smtp == 1) {
    int pop_code = run_pop_before_smtp();
    if (pop_code != 0) {
      // No SMTP TLS object exists yet; termination must not look for one.
      run.smtp_ssl = 0;
      terminate_run(pop_code);
    }
    // The worker has released its own connection and TLS objects.
    run.pop_ssl = 0;
  }

  if (run.smtp_ssl == 1) run.smtp_tls_context = create_tls_context();
  smtp_session();

  if (run.smtp_ssl == 1) tls_release(run.smtp_connection, run.smtp_tls_context);
  delete_staged_files();
  run.temp_files.clear();
  console_flush();
  return 0;
}
