#include "settings/settings_file.h"

#include "driver/result.h"
#include "driver/run_settings.h"
#include "platform/files.h"
#include "platform/process.h"
#include "settings/ini_file.h"

namespace {

constexpr std::size_t directory_limit = 1000;
constexpr std::size_t name_capacity = 255;
constexpr std::size_t password_capacity = 511;
constexpr const char* default_password = "5A7C3E91";

std::optional<std::string> readable_candidate(const std::string& directory) {
  if (directory.size() > directory_limit) return std::nullopt;
  std::string path = directory + "/orvel.ini";
  if (!file_is_readable(path)) return std::nullopt;
  return path;
}

struct IntKey {
  const char* section;
  const char* key;
  int default_value;
  int RunSettings::*field;
};

struct TextKey {
  const char* section;
  const char* key;
  const char* default_value;
  std::size_t capacity;
  std::string RunSettings::*field;
};

const IntKey int_keys[] = {
    {"POP3", "POP3_USE", 0, &RunSettings::pop_before_smtp},
    {"POP3", "APOP_USE", 0, &RunSettings::use_apop},
    {"POP3", "POP3_PORT", 110, &RunSettings::pop3_port},
    {"POP3", "POP3_AFTER_WAIT", 300, &RunSettings::pop3_after_wait_ms},
    {"POP3", "POP3_TIME_OUT", 10, &RunSettings::pop3_timeout_s},
    {"SMTP", "SMTP_PORT", 25, &RunSettings::smtp_port},
    {"SMTP", "SMTP_AUTH", 0, &RunSettings::smtp_auth},
    {"SSL", "SMTPS_PORT", 465, &RunSettings::smtps_port},
    {"SSL", "POPS_PORT", 995, &RunSettings::pops_port},
    {"SSL", "SSL_USE", 0, &RunSettings::smtp_ssl},
    {"SSL", "SSL_USE_POP", 0, &RunSettings::pop_ssl},
    {"SSL", "SSL_TLS", 0, &RunSettings::ssl_tls},
    {"SSL", "SSL_STARTTLS", 0, &RunSettings::starttls},
};

const TextKey text_keys[] = {
    {"POP3", "POP3_SERVER", "dummy", name_capacity, &RunSettings::pop3_server},
    {"POP3", "POP3_USER", "dummy", name_capacity, &RunSettings::pop3_user},
    {"POP3", "POP3_PASS", default_password, password_capacity, &RunSettings::pop3_password},
    {"SMTP", "SMTP_USER", "dummy", name_capacity, &RunSettings::smtp_user},
    {"SMTP", "SMTP_PASS", default_password, password_capacity, &RunSettings::smtp_password},
};

}  // namespace

std::optional<std::string> ini_path_beside(std::string program_path) {
  if (program_path.size() > directory_limit) return std::nullopt;
  std::size_t name_start = program_path.rfind('/') + 1;
  std::size_t dot = program_path.rfind('.');
  if (dot != std::string::npos && dot > name_start) {
    program_path.replace(dot + 1, std::string::npos, "ini");
  } else {
    program_path.append(".ini");
  }
  return program_path;
}

std::optional<std::string> module_ini_path() {
  std::optional<std::string> program = own_program_path();
  if (!program) return std::nullopt;
  return ini_path_beside(*program);
}

std::optional<std::string> find_settings_file(const std::optional<std::string>& program_path) {
  std::string working_directory = current_directory();
  if (!working_directory.empty()) {
    if (auto path = readable_candidate(working_directory)) return path;
  }
  std::optional<std::string> windir = environment_variable("windir");
  if (windir && windir->size() > directory_limit) return std::nullopt;
  if (auto path = readable_candidate(windir.value_or("/etc"))) return path;
  std::optional<std::string> beside = program_path ? ini_path_beside(*program_path) : std::nullopt;
  return beside.value_or("/orvel.ini");
}

std::optional<std::string> find_settings_file() {
  return find_settings_file(own_program_path());
}

void locate_settings_file() {
  std::optional<std::string> path = find_settings_file();
  if (!path) terminate_run(result_unknown_error);
  run_settings.settings_path = *path;
}

void load_settings() {
  RunSettings& run = run_settings;
  for (const IntKey& entry : int_keys) {
    run.*entry.field =
        ini_read_int(run.settings_path, entry.section, entry.key, entry.default_value);
  }
  for (const TextKey& entry : text_keys) {
    run.*entry.field = ini_read_text(run.settings_path, entry.section, entry.key,
                                     entry.default_value, entry.capacity);
  }
}
