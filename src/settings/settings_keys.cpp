/*
 * Describes each key of the settings file in one constant table: its section, kind, default text,
 * read capacity and the member of Settings that holds it. The small constexpr builders below fill
 * the fields that follow from each kind, so a table row names only what differs. settings_keys
 * hands out the whole table in its written order. find_setting_key looks an entry up by key name,
 * and setting_value_text turns the entry's member of a Settings value into the text the file
 * holds.
 */
#include "settings/settings_keys.h"

#include <cstring>

namespace {

// With the header's rule that texts are cut to capacity - 1 bytes when read, a name keeps at most
// 254 bytes and a password's stored form at most 510.
constexpr std::size_t name_capacity = 255;
constexpr std::size_t password_capacity = 511;
// Addresses and the token command are longer than names.
constexpr std::size_t long_text_capacity = 2048;

// The stored form that an absent password key stands for.
constexpr const char* default_password = "5A7C3E91";

using S = Settings;

// Sets only number_field and leaves text_field null, so the kind check in setting_value_text
// always reaches the member that is set.
constexpr SettingKey number(const char* section, const char* key, const char* default_text,
                            int S::*field) {
  return {section, key, SettingKind::number, default_text, 0, field, nullptr};
}

constexpr SettingKey text(const char* section, const char* key, const char* default_text,
                          std::string S::*field) {
  return {section, key, SettingKind::text, default_text, name_capacity, nullptr, field};
}

// The password kind still stores into a string member, and its default is the stored form, not a
// plain password.
constexpr SettingKey password(const char* section, const char* key, std::string S::*field) {
  return {section, key, SettingKind::password, default_password, password_capacity, nullptr, field};
}

constexpr SettingKey long_text(const char* section, const char* key, std::string S::*field) {
  return {section, key, SettingKind::text, "", long_text_capacity, nullptr, field};
}

// Works on a copy and clears only saved_by_menu, so the entry keeps its place in the table and its
// read behaviour.
constexpr SettingKey read_only(SettingKey key) {
  key.saved_by_menu = false;
  return key;
}

// Row order is the console menu's write order. find_setting_key returns the first row whose key
// matches, so each key name must appear once.
const SettingKey keys[] = {
    number("POP3", "POP3_USE", "0", &S::pop_before_smtp),
    number("POP3", "APOP_USE", "0", &S::use_apop),
    text("POP3", "POP3_SERVER", "dummy", &S::pop3_server),
    text("POP3", "POP3_USER", "dummy", &S::pop3_user),
    password("POP3", "POP3_PASS", &S::pop3_password),
    number("POP3", "POP3_PORT", "110", &S::pop3_port),
    number("POP3", "POP3_AFTER_WAIT", "300", &S::pop3_after_wait_ms),
    number("POP3", "POP3_TIME_OUT", "10", &S::pop3_timeout_s),
    number("SMTP", "SMTP_AUTH", "0", &S::smtp_auth),
    text("SMTP", "SMTP_USER", "dummy", &S::smtp_user),
    password("SMTP", "SMTP_PASS", &S::smtp_password),
    number("SMTP", "SMTP_PORT", "25", &S::smtp_port),
    number("SSL", "SSL_USE", "0", &S::smtp_ssl),
    number("SSL", "SMTPS_PORT", "465", &S::smtps_port),
    number("SSL", "SSL_USE_POP", "0", &S::pop_ssl),
    number("SSL", "POPS_PORT", "995", &S::pops_port),
    number("SSL", "SSL_TLS", "0", &S::ssl_tls),
    number("SSL", "SSL_STARTTLS", "0", &S::starttls),
    read_only(number("SMTP", "SMTP_TIME_OUT", "300", &S::smtp_timeout_s)),
    read_only(number("MAIL", "MESSAGE_ID", "0", &S::message_id_always)),
    read_only(text("MAIL", "HELO_NAME", "", &S::helo_name)),
    read_only(text("OAUTH2", "OAUTH2_PROVIDER", "microsoft", &S::oauth2_provider)),
    read_only(text("OAUTH2", "OAUTH2_GRANT", "refresh_token", &S::oauth2_grant)),
    read_only(text("OAUTH2", "OAUTH2_TENANT", "organizations", &S::oauth2_tenant)),
    read_only(text("OAUTH2", "OAUTH2_CLIENT_ID", "", &S::oauth2_client_id)),
    read_only(long_text("OAUTH2", "OAUTH2_CLIENT_SECRET", &S::oauth2_client_secret)),
    read_only(long_text("OAUTH2", "OAUTH2_SCOPE", &S::oauth2_scope)),
    read_only(long_text("OAUTH2", "OAUTH2_TOKEN_URL", &S::oauth2_token_url)),
    read_only(long_text("OAUTH2", "OAUTH2_DEVICE_URL", &S::oauth2_device_url)),
    read_only(long_text("OAUTH2", "OAUTH2_AUTH_URL", &S::oauth2_auth_url)),
    read_only(long_text("OAUTH2", "OAUTH2_TOKEN_COMMAND", &S::oauth2_token_command)),
};

}  // namespace

std::span<const SettingKey> settings_keys() {
  return keys;
}

// Linear search with strcmp over the whole table. key must be a non-null, NUL-terminated string,
// and the match is case-sensitive.
const SettingKey* find_setting_key(const char* key) {
  for (const SettingKey& entry : keys) {
    if (std::strcmp(entry.key, key) == 0) return &entry;
  }
  return nullptr;
}

// Password entries fall through to text_field, like texts, so they come back in their stored form.
// A number is written in decimal; for example, a pop3_port of 110 gives "110".
std::string setting_value_text(const Settings& settings, const SettingKey& entry) {
  if (entry.kind == SettingKind::number) return std::to_string(settings.*entry.number_field);
  return settings.*entry.text_field;
}
