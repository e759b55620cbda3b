// The device authorization grant (RFC 8628) and the choice between the two sign-ins.
#include <variant>

#include "oauth/sign_in.h"
#include "oauth/sign_in_steps.h"
#include "oauth/token_request.h"
#include "settings/password.h"

namespace {

constexpr char device_grant_type[] = "urn:ietf:params:oauth:grant-type:device_code";
constexpr std::int64_t slow_down_step_s = 5;
// This limit is passed to printable_text for each text from the device endpoint before the user is
// shown it.
constexpr std::size_t shown_text_limit = 1000;

std::variant<DeviceAuthorization, OAuthFailure> ask_for_device_code(
    const OAuthSettings& settings, const OAuthEndpoints& endpoints) {
  FormFields fields;
  add_client_fields(fields, settings);
  if (!endpoints.scope.empty()) fields.emplace_back("scope", endpoints.scope);
  HttpResult result = http_post_form(endpoints.device_url, fields, oauth_request_timeout_s);
  // The fields are wiped before the result is looked at, so they are gone on every path out.
  wipe_fields(fields);
  if (const HttpFailure* failure = std::get_if<HttpFailure>(&result)) {
    // A transport failure's reason goes through printable_text, with a limit of 500, before it
    // becomes the message.
    return oauth_failure(printable_text(failure->reason, 500));
  }
  auto device = read_device_answer(std::get<HttpResponse>(result));
  if (const EndpointError* error = std::get_if<EndpointError>(&device)) {
    return oauth_request_failure(endpoints.device_url, *error);
  }
  return std::get<DeviceAuthorization>(device);
}

// What one poll of the token endpoint came to.
struct PollStep {
  enum class Kind { granted, pending, slower, failed } kind;
  std::optional<OAuthFailure> failure;
};

// authorization_pending and slow_down keep the polling going. expired_token,
// authorization_declined and access_denied get fixed messages. Any other error is reported with
// the token endpoint's address.
PollStep poll_step(const EndpointError& error, const std::string& token_url) {
  if (error.error == "authorization_pending") return {PollStep::Kind::pending, std::nullopt};
  if (error.error == "slow_down") return {PollStep::Kind::slower, std::nullopt};
  if (error.error == "expired_token") {
    return {PollStep::Kind::failed, oauth_failure("the code expired before the sign-in was done")};
  }
  if (error.error == "authorization_declined" || error.error == "access_denied") {
    return {PollStep::Kind::failed, oauth_failure("the sign-in was declined")};
  }
  return {PollStep::Kind::failed, oauth_request_failure(token_url, error)};
}

}  // namespace

std::optional<OAuthFailure> sign_in_with_device_code(const OAuthSettings& settings,
                                                     const std::string& token_file,
                                                     const std::string& user, SignInInterface& ui,
                                                     const OAuthClock& clock) {
  OAuthEndpoints endpoints = resolve_oauth_endpoints(settings);
  if (auto missing = missing_setting(settings, endpoints, true)) return missing;
  auto asked = ask_for_device_code(settings, endpoints);
  if (OAuthFailure* failure = std::get_if<OAuthFailure>(&asked)) return *failure;
  const DeviceAuthorization& device = std::get<DeviceAuthorization>(asked);
  ui.show_device_code(printable_text(device.verification_uri, shown_text_limit),
                      printable_text(device.user_code, shown_text_limit),
                      printable_text(device.message, shown_text_limit));
  // The deadline counts expires_in from the moment the codes are shown.
  std::int64_t deadline = clock.now() + device.expires_in;
  std::int64_t interval = device.interval;
  for (;;) {
    if (ui.cancelled()) return oauth_failure("the sign-in was cancelled");
    // The wait comes before each poll, the first one included, so the endpoint is never polled
    // sooner than one interval after the codes are shown.
    clock.sleep(interval);
    // This is checked after the wait, so no poll goes out past the deadline.
    if (clock.now() >= deadline)
      return oauth_failure("the code expired before the sign-in was done");
    // Each poll builds fresh fields, because the fields are moved into post_token_request.
    FormFields fields{{"grant_type", device_grant_type}, {"device_code", device.device_code}};
    add_client_fields(fields, settings);
    TokenRequestResult answer = post_token_request(endpoints.token_url, std::move(fields));
    if (const GrantedTokens* granted = std::get_if<GrantedTokens>(&answer)) {
      return store_sign_in(*granted, endpoints, settings, token_file, user, ui, clock.now());
    }
    // Any answer that is not a grant is taken as the endpoint's error.
    PollStep step = poll_step(std::get<EndpointError>(answer), endpoints.token_url);
    if (step.kind == PollStep::Kind::failed) return step.failure;
    // Example: an interval of 5 becomes 10 after one slow_down and 15 after a second;
    // authorization_pending leaves it unchanged.
    if (step.kind == PollStep::Kind::slower) interval += slow_down_step_s;
  }
}

std::optional<OAuthFailure> sign_in(const OAuthSettings& settings, const std::string& token_file,
                                    const std::string& user, SignInInterface& ui,
                                    const OAuthClock& clock) {
  // Every other sign-in kind goes to the device code grant.
  if (oauth_sign_in_kind(settings) == OAuthSignIn::browser) {
    return sign_in_with_browser(settings, token_file, user, ui, clock);
  }
  return sign_in_with_device_code(settings, token_file, user, ui, clock);
}
