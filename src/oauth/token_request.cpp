/*
 * Helpers every grant shares for talking to the token endpoint. post_token_request posts the form
 * fields, wipes them and reads the answer as granted tokens or an EndpointError.
 * oauth_request_failure turns such an error into the failure line, and record_granted folds
 * granted tokens into the token file's record.
 */
#include "oauth/token_request.h"

#include "settings/password.h"

void wipe_fields(FormFields& fields) {
  for (auto& [name, value] : fields) wipe_secret(value);
  fields.clear();
}

TokenRequestResult post_token_request(const std::string& url, FormFields fields) {
  HttpResult result = http_post_form(url, fields, oauth_request_timeout_s);
  // The fields are wiped right after the post and before either outcome is read, so the secrets in
  // them are wiped on every path.
  wipe_fields(fields);
  if (const HttpFailure* failure = std::get_if<HttpFailure>(&result)) {
    // An empty error code marks a request that got no answer, and oauth_request_failure then
    // prints only this reason.
    return EndpointError{"", failure->reason};
  }
  HttpResponse& answer = std::get<HttpResponse>(result);
  TokenRequestResult read = read_token_answer(answer);
  wipe_secret(answer.body);
  return read;
}

std::string oauth_client_secret(const OAuthSettings& settings) {
  if (settings.client_secret.empty()) return {};
  std::string secret;
  secret.reserve(settings.client_secret.size() / 2 + 8);
  secret = password_decrypt(settings.client_secret).text();
  return secret;
}

void add_client_fields(FormFields& fields, const OAuthSettings& settings) {
  fields.emplace_back("client_id", settings.client_id);
  std::string secret = oauth_client_secret(settings);
  // A public client, whose stored secret is empty, sends client_id alone.
  if (!secret.empty()) fields.emplace_back("client_secret", secret);
  wipe_secret(secret);
}

OAuthFailure oauth_failure(const std::string& text, bool sign_in_again) {
  return {"OAuth 2.0: " + text, sign_in_again};
}

OAuthFailure oauth_request_failure(const std::string& url, const EndpointError& error) {
  if (error.error.empty()) return oauth_failure(printable_text(error.description, 500));
  // Only invalid_grant asks for a new sign-in; any other endpoint code is a plain failure.
  bool again = error.error == "invalid_grant";
  std::string line = url + " answered " + endpoint_error_text(error);
  if (again) line += " (sign in again from the setup menu)";
  return oauth_failure(line, again);
}

StoredTokens record_granted(const StoredTokens& before, const GrantedTokens& granted,
                            const std::string& token_url, const OAuthSettings& settings,
                            const std::string& scope, const std::string& user, std::int64_t now) {
  StoredTokens after = before;
  after.token_url = token_url;
  after.client_id = settings.client_id;
  after.user = user;
  after.scope = scope;
  if (!granted.refresh_token.empty()) after.refresh_token = granted.refresh_token;
  after.access_token = granted.access_token;
  // With expires_in 3600 at now 1000, expires_at is 4600.
  after.expires_at = now + granted.expires_in;
  return after;
}
