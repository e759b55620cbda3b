// HTTPS form posts to OAuth 2.0 endpoints. The only user of libcurl.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "oauth/url_text.h"

struct HttpResponse {
  long status = 0;
  std::string body;  // may hold tokens: the caller wipes it and never prints it
};

struct HttpFailure {
  std::string reason;  // one line, without the request's or the answer's body
};

using HttpResult = std::variant<HttpResponse, HttpFailure>;

// Whether requests may go to the address: https to any host; plain http only to 127.0.0.1,
// localhost and [::1], where nothing travels over a network.
bool http_address_allowed(const std::string& url);

// POSTs the fields as application/x-www-form-urlencoded and returns the status and body of the
// answer, whatever its status. The server's certificate must chain to the system's trust store,
// or to SSL_CERT_FILE and SSL_CERT_DIR when they are set, and must name the host; TLS 1.2 at
// least. Redirects are not followed. The whole exchange is limited to timeout_s seconds and the
// body to 1 MiB. The form (which carries secrets) is wiped afterwards.
HttpResult http_post_form(const std::string& url, const FormFields& fields, std::int64_t timeout_s);
