// The authorization code grant with PKCE and a loopback redirect (RFC 7636, RFC 8252).
#include <map>
#include <variant>

#include "oauth/pkce.h"
#include "oauth/sign_in.h"
#include "oauth/sign_in_steps.h"
#include "platform/loopback_listener.h"
#include "settings/password.h"

namespace {

// Each round of wait_for_code waits up to this long for a browser connection and then up to this
// long for a pasted line, so cancellation and the deadline are checked several times a second.
constexpr std::int64_t wait_step_ms = 250;
// These two limits go to read_request_head for one browser request: how long it may take to send
// its head, and how big that head may be.
constexpr std::int64_t request_read_ms = 5000;
constexpr std::size_t request_head_limit = 16384;

// What the browser was sent back with: a code, an error, or nothing that belongs to this sign-in.
struct Redirect {
  std::optional<std::string> code;
  std::optional<EndpointError> error;
  bool belongs() const { return code || error; }
};

struct PendingSignIn {
  std::string redirect_uri;
  std::string verifier;
  std::string state;
  // The verifier is wiped whenever the pending sign-in goes away, which includes every early
  // return of sign_in_with_browser.
  ~PendingSignIn() { wipe_secret(verifier); }
};

std::string authorization_address(const OAuthSettings& settings, const OAuthEndpoints& endpoints,
                                  const PendingSignIn& pending, const std::string& user) {
  // Only the challenge derived from the verifier goes into this address; the verifier itself is
  // sent with the code in the token request.
  FormFields query{{"response_type", "code"},
                   {"client_id", settings.client_id},
                   {"redirect_uri", pending.redirect_uri},
                   {"scope", endpoints.scope},
                   {"state", pending.state},
                   {"code_challenge", pkce_challenge(pending.verifier)},
                   {"code_challenge_method", "S256"}};
  if (settings.provider == OAuthProvider::google) {
    // Without these Google grants no refresh token, or none on a second sign-in.
    query.emplace_back("access_type", "offline");
    query.emplace_back("prompt", "consent");
  }
  // An empty user adds no login_hint.
  if (!user.empty()) query.emplace_back("login_hint", user);
  std::string address = endpoints.auth_url;
  // An auth_url that already holds a query gets the new parameters after '&'; each value is
  // percent-encoded.
  char separator = address.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : query) {
    address += separator + name + "=" + percent_encode(value);
    separator = '&';
  }
  return address;
}

Redirect read_redirect(std::string_view query, const std::string& state) {
  std::optional<std::map<std::string, std::string>> parameters = query_parameters(query);
  // A query that cannot be parsed belongs to nothing.
  if (!parameters) return {};
  auto found = parameters->find("state");
  // A request without our state may come from any page in the browser: it is not an answer.
  if (found == parameters->end() || found->second != state) return {};
  // An error is taken before any code, so a redirect that carries both is reported as the error,
  // with an empty description when none came.
  if (auto error = parameters->find("error"); error != parameters->end()) {
    auto description = parameters->find("error_description");
    return {std::nullopt,
            EndpointError{error->second,
                          description == parameters->end() ? std::string() : description->second}};
  }
  // An empty code is no answer, and the wait goes on.
  if (auto code = parameters->find("code"); code != parameters->end() && !code->second.empty()) {
    return {code->second, std::nullopt};
  }
  return {};
}

std::string browser_page(int status, const char* reason, const char* text) {
  std::string body = std::string("<!DOCTYPE html><html><body><p>") + text + "</p></body></html>";
  // Content-Length counts the body's bytes, so the header and the body form one complete response.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The request's target from its first line ("GET /?code=... HTTP/1.1").
std::string_view request_target(std::string_view head) {
  std::string_view line = head.substr(0, head.find("\r\n"));
  std::size_t start = line.find(' ');
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find(' ', start + 1);
  // Example: "GET /?code=x HTTP/1.1" has its first blank at 3 and its second at 12, giving
  // substr(4, 8) = "/?code=x"; a line without a second blank gives everything after the first.
  return line.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
}

// Serves one browser request; the answer page says only fixed texts, never what came in.
Redirect serve_browser(LoopbackConnection& connection, const std::string& state) {
  std::optional<std::string> head =
      connection.read_request_head(request_read_ms, request_head_limit);
  if (!head) return {};
  Redirect redirect = read_redirect(query_of_address(request_target(*head)), state);
  // The head may carry the authorization code, so it is wiped as soon as it has been read.
  wipe_secret(*head);
  // A request that is not the answer, such as one for a page icon, gets a 404; the empty redirect
  // then leaves the wait going.
  if (!redirect.belongs()) {
    connection.write_all(browser_page(404, "Not Found", "Nothing here."));
  } else if (redirect.code) {
    connection.write_all(browser_page(
        200, "OK", "The sign-in is finished. You can close this window and return to orvel."));
  } else {
    connection.write_all(
        browser_page(200, "OK", "The sign-in did not succeed. Return to orvel for the reason."));
  }
  return redirect;
}

Redirect read_pasted(std::string line, const std::string& state, SignInInterface& ui) {
  std::string_view address = line;
  std::size_t start = address.find_first_not_of(" \t\r\n");
  address = start == std::string_view::npos ? std::string_view() : address.substr(start);
  // Blanks, tabs, CR and LF are trimmed from both ends. An all-blank line becomes empty, because
  // find_last_not_of gives npos and npos + 1 wraps to 0.
  address = address.substr(0, address.find_last_not_of(" \t\r\n") + 1);
  Redirect redirect = read_redirect(query_of_address(address), state);
  // The pasted line may hold the code, so it is wiped once it has been read.
  wipe_secret(line);
  if (!redirect.belongs()) {
    ui.show_message(
        "That address is not the answer to this sign-in; paste the whole address from the "
        "browser's address bar after signing in.");
  }
  return redirect;
}

std::variant<std::string, OAuthFailure> wait_for_code(LoopbackListener& listener,
                                                      const PendingSignIn& pending,
                                                      SignInInterface& ui,
                                                      const OAuthClock& clock) {
  // The deadline is checked once per round, so a round that is serving a browser request can end
  // after it.
  std::int64_t deadline = clock.now() + browser_sign_in_timeout_s;
  for (;;) {
    if (ui.cancelled()) return oauth_failure("the sign-in was cancelled");
    if (clock.now() >= deadline)
      return oauth_failure("no sign-in came back from the browser in time");
    Redirect redirect;
    // A pasted line is looked for only in a round where no browser connected.
    if (std::optional<LoopbackConnection> connection = listener.accept(wait_step_ms)) {
      redirect = serve_browser(*connection, pending.state);
    } else if (std::optional<std::string> line = ui.pasted_line(wait_step_ms)) {
      redirect = read_pasted(std::move(*line), pending.state, ui);
    }
    // An error from the endpoint ends the wait at once. A redirect that does not belong leaves
    // both fields empty, and the loop goes round again.
    if (redirect.error) return oauth_request_failure("the authorization endpoint", *redirect.error);
    if (redirect.code) return std::move(*redirect.code);
  }
}

std::optional<PendingSignIn> prepare(std::uint16_t port) {
  std::optional<std::string> verifier = random_url_text(32);
  std::optional<std::string> state = random_url_text(16);
  if (!verifier || !state) return std::nullopt;
  // The redirect address carries the listener's port, and the token request must repeat this same
  // string.
  PendingSignIn pending{"http://127.0.0.1:" + std::to_string(port), std::move(*verifier),
                        std::move(*state)};
  wipe_secret(*verifier);
  return pending;
}

}  // namespace

std::optional<OAuthFailure> sign_in_with_browser(const OAuthSettings& settings,
                                                 const std::string& token_file,
                                                 const std::string& user, SignInInterface& ui,
                                                 const OAuthClock& clock) {
  OAuthEndpoints endpoints = resolve_oauth_endpoints(settings);
  if (auto missing = missing_setting(settings, endpoints, false)) return missing;
  std::optional<LoopbackListener> listener = LoopbackListener::open();
  // The listener is opened before the verifier and state are made, because the redirect address
  // needs its port.
  if (!listener) return oauth_failure("cannot listen for the browser on 127.0.0.1");
  std::optional<PendingSignIn> pending = prepare(listener->port());
  if (!pending) return oauth_failure("the system gave no random bytes for the sign-in");
  // From here the user signs in through the browser, or pastes the address the browser ended on.
  ui.show_authorization_address(authorization_address(settings, endpoints, *pending, user));
  auto waited = wait_for_code(*listener, *pending, ui, clock);
  if (OAuthFailure* failure = std::get_if<OAuthFailure>(&waited)) return *failure;
  std::string& code = std::get<std::string>(waited);
  FormFields fields{{"grant_type", "authorization_code"},
                    {"code", code},
                    {"redirect_uri", pending->redirect_uri},
                    {"code_verifier", pending->verifier}};
  // The code is wiped once it is in the fields.
  wipe_secret(code);
  add_client_fields(fields, settings);
  TokenRequestResult answer = post_token_request(endpoints.token_url, std::move(fields));
  if (const EndpointError* error = std::get_if<EndpointError>(&answer)) {
    return oauth_request_failure(endpoints.token_url, *error);
  }
  return store_sign_in(std::get<GrantedTokens>(answer), endpoints, settings, token_file, user, ui,
                       clock.now());
}
