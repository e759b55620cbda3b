#include "driver/run.h"

#include <new>

#include "driver/attachments.h"
#include "driver/information.h"
#include "driver/oauth_access.h"
#include "driver/options.h"
#include "driver/pop_runner.h"
#include "driver/result.h"
#include "driver/setup_mode.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/process.h"
#include "protocol/smtp_session.h"
#include "settings/settings_file.h"

namespace {

// -L and -l switch on what the settings file may have left off; a port given with -h serves
// whichever of SMTP and SMTPS the run uses.
void apply_command_line_settings(const Options& options, Settings& settings) {
  if (options.tls12_only) settings.ssl_tls = 1;
  if (options.starttls) settings.starttls = 1;
  if (options.smtp_port) settings.smtp_port = settings.smtps_port = *options.smtp_port;
}

// Under the C locale, arguments are read as code page 932 as they always were; UTF-8 text
// there would be sent garbled without a word, so the reason is given once.
void warn_of_utf8_arguments(int argc, char** argv, CodePageOrigin origin) {
  if (origin != CodePageOrigin::plain_locale) return;
  for (int i = 1; i < argc; ++i) {
    if (is_non_ascii_utf8(argv[i])) {
      console_error_line(
          "orvel: arguments are read as code page 932 (Shift_JIS) under the C locale; set "
          "LANG=C.UTF-8 or ORVEL_CODEPAGE=UTF-8 to read them as UTF-8");
      return;
    }
  }
}

void pop_before_smtp(const Settings& settings, const Options& options, StagedAttachments& staged) {
  PopOutcome outcome = run_pop_before_smtp(settings, options.debug_mode);
  if (!outcome.failure) return;
  if (outcome.worker_left_running) {
    // The worker still runs inside library code with what it opened; exit handlers must not run
    // under it, so the process ends here, after the result line and the staged files.
    print_failure(*outcome.failure, options.silent);
    staged.discard();
    end_process(exit_status_of(outcome.failure->code));
  }
  throw *outcome.failure;
}

// Sent, but not as typed: the operator hears of it, and of the mode that would have kept them.
void report_replaced_characters(std::size_t count) {
  console_error_line(output_text("ISO-2022-JPで送れない文字 " + std::to_string(count) +
                                 " 個を〓に置き換えました。-cu8 ならそのまま送れます。"));
}

// The run from the settings file to the accepted message. Fills `options` as it reads them, so
// that a failure is printed (or kept silent) as the options read so far say.
int send_run(int argc, char** argv, Options& options, StagedAttachments& staged,
             CodePageOrigin code_page_origin) {
  if (argc <= 1) {
    Settings settings = load_settings(locate_settings_save_file());
    return run_setup_mode(settings, options);
  }
  Settings settings = load_settings(locate_settings_file());

  parse_charset_options(argc, argv, options);
  OptionOutcome outcome = parse_options(argc, argv, options, staged);
  if (outcome == OptionOutcome::help_shown) return 0;
  if (outcome == OptionOutcome::encrypt_only) {
    console_printf("\n");
    return 0;
  }
  apply_command_line_settings(options, settings);
  if (!options.silent) warn_of_utf8_arguments(argc, argv, code_page_origin);
  if (options.debug_mode) console_write_through_lines();
  // Large receivers refuse messages without an id; the setting asks for one as -m would.
  if (settings.message_id_always == 1 && !options.message_id_given) {
    options.message_id_given = true;
  }

  if (options.recipients.empty()) fail(ResultCode::no_recipients);
  if (options.mail_server.empty()) fail(ResultCode::no_mail_server);
  if (options.info_mode) print_information(settings, options, staged.staging());
  // Before POP before SMTP, whose permission may lapse while a token endpoint is slow.
  SecretText access_token = run_access_token(settings);
  if (settings.pop_before_smtp == 1) pop_before_smtp(settings, options, staged);
  std::size_t replaced = smtp_session({settings, options, staged.staging(), access_token});
  if (replaced > 0) report_replaced_characters(replaced);
  return 0;
}

}  // namespace

int run_program(int argc, char** argv) {
  CodePageOrigin code_page_origin = select_code_page_from_locale();
  ignore_broken_pipe_signal();
  Options options;
  options.program_name = argc > 0 ? argv[0] : "orvel";
  StagedAttachments staged;
  int status = 0;
  try {
    status = send_run(argc, argv, options, staged, code_page_origin);
  } catch (const Failure& failure) {
    print_failure(failure, options.silent);
    status = exit_status_of(failure.code);
  } catch (const std::bad_alloc&) {
    print_failure(Failure{ResultCode::out_of_memory}, options.silent);
    status = exit_status_of(ResultCode::out_of_memory);
  }
  staged.discard();
  console_flush();
  return status;
}
