/*
 * Turns the HTTP answer of a token or device endpoint into a result. Each reader parses the body
 * as a JSON object without exceptions, lets error_of decide whether it is an error, copies the
 * fields it needs out as text or seconds, and then checks the required ones. For token answers,
 * every string in the parsed JSON is wiped once read, and GrantedTokens wipes its own tokens when
 * destroyed.
 */
#include "oauth/token_response.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "settings/password.h"

namespace {

using nlohmann::json;

constexpr std::size_t description_limit = 300;

std::optional<json> parse_object(const std::string& body) {
  // With exceptions off, malformed JSON comes back as a discarded value instead of throwing; a
  // body that parses to anything but an object counts the same.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::string text_field(const json& object, const char* name) {
  auto found = object.find(name);
  // A missing field, or one of another JSON type, reads as empty.
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A number of seconds, also when an endpoint sends it as a string of digits.
std::int64_t seconds_field(const json& object, const char* name, std::int64_t fallback) {
  auto found = object.find(name);
  if (found == object.end()) return fallback;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_string()) {
    const std::string& text = found->get_ref<const std::string&>();
    // At most 11 digits keeps std::stoll in range; "3600" gives 3600, while "-5", "3600.0" or ""
    // give the fallback.
    if (!text.empty() && text.size() < 12 && text.find_first_not_of("0123456789") == text.npos) {
      return std::stoll(text);
    }
  }
  return fallback;
}

EndpointError unusable(const HttpResponse& answer, const std::string& why) {
  return {"invalid_response", "HTTP " + std::to_string(answer.status) + ", " + why};
}

std::optional<EndpointError> error_of(const HttpResponse& answer, const std::optional<json>& body) {
  // An "error" member wins whatever the status; a non-string or empty one is reported as
  // invalid_response.
  if (body && body->contains("error")) {
    std::string error = text_field(*body, "error");
    return EndpointError{error.empty() ? "invalid_response" : error,
                         text_field(*body, "error_description")};
  }
  // The status is checked before the body, so a non-200 answer that is not JSON reads as "not an
  // OAuth 2.0 answer".
  if (answer.status != 200) return unusable(answer, "not an OAuth 2.0 answer");
  if (!body) return unusable(answer, "not a JSON object");
  return std::nullopt;
}

bool is_bearer(const std::string& type) {
  if (type.size() != 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    // OR-ing 0x20 lowers an ASCII capital, and every letter of "bearer" has that bit set, so only
    // "bearer" in any mix of cases matches, such as "Bearer".
    if ((type[i] | 0x20) != "bearer"[i]) return false;
  }
  return true;
}

void wipe_json_text(json& value) {
  if (value.is_string()) wipe_secret(value.get_ref<std::string&>());
  if (value.is_structured()) {
    // Recurses into arrays and objects; for an object it visits the values, not the keys.
    for (json& item : value) wipe_json_text(item);
  }
}

}  // namespace

GrantedTokens::~GrantedTokens() {
  wipe_secret(access_token);
  wipe_secret(refresh_token);
}

std::variant<GrantedTokens, EndpointError> read_token_answer(const HttpResponse& answer) {
  std::optional<json> body = parse_object(answer.body);
  std::optional<EndpointError> error = error_of(answer, body);
  if (error) return *error;
  GrantedTokens tokens;
  tokens.access_token = text_field(*body, "access_token");
  tokens.refresh_token = text_field(*body, "refresh_token");
  tokens.expires_in = seconds_field(*body, "expires_in", 0);
  tokens.scope = text_field(*body, "scope");
  std::string type = text_field(*body, "token_type");
  wipe_json_text(*body);
  if (tokens.access_token.empty()) return unusable(answer, "no access_token");
  // An absent token_type is accepted; "mac" gives invalid_response "HTTP 200, token_type mac".
  if (!type.empty() && !is_bearer(type)) return unusable(answer, "token_type " + type);
  return tokens;
}

std::variant<DeviceAuthorization, EndpointError> read_device_answer(const HttpResponse& answer) {
  std::optional<json> body = parse_object(answer.body);
  std::optional<EndpointError> error = error_of(answer, body);
  if (error) return *error;
  DeviceAuthorization device;
  device.device_code = text_field(*body, "device_code");
  device.user_code = text_field(*body, "user_code");
  device.verification_uri = text_field(*body, "verification_uri");
  if (device.verification_uri.empty())
    device.verification_uri = text_field(*body, "verification_url");
  device.message = text_field(*body, "message");
  device.expires_in = seconds_field(*body, "expires_in", 0);
  device.interval = seconds_field(*body, "interval", 5);
  // A zero or negative interval also falls back to 5 seconds.
  if (device.interval < 1) device.interval = 5;
  if (device.device_code.empty() || device.user_code.empty() || device.verification_uri.empty() ||
      device.expires_in <= 0) {
    return unusable(answer, "an incomplete device authorization");
  }
  return device;
}

std::string printable_text(std::string_view text, std::size_t limit) {
  if (text.size() > limit) {
    text = text.substr(0, limit);
    // A multi-byte character that the cut splits is dropped whole.
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    // lead now stands just past the lead byte of the last sequence, having walked back over its
    // continuation bytes (10xxxxxx).
    if (lead > 0) {
      unsigned char byte = static_cast<unsigned char>(text[--lead]);
      std::size_t length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      // The lead byte gives the sequence length. With limit 4, "abc" followed by the two bytes of
      // "é" is cut to "abc", since the sequence starting at index 3 would end past the cut.
      if (lead + length > text.size()) text = text.substr(0, lead);
    }
  }
  std::string line(text);
  for (char& c : line) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Tabs and line breaks become blanks too; bytes from 0x80 up are kept as they are.
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return line;
}

std::string endpoint_error_text(const EndpointError& error) {
  return printable_text(
      error.description.empty() ? error.error : error.error + ": " + error.description,
      description_limit);
}
