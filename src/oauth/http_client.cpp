#include "oauth/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "platform/process.h"
#include "settings/password.h"

namespace {

constexpr std::size_t body_limit = 1 << 20;

struct EasyRelease {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct UrlRelease {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListRelease {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string value = text;
  curl_free(text);
  return value;
}

size_t collect_body(char* data, size_t size, size_t count, void* target) {
  std::string& body = *static_cast<std::string*>(target);
  std::size_t n = size * count;
  if (body.size() + n > body_limit) return 0;
  body.append(data, n);
  return n;
}

// The trust store: OpenSSL's defaults, each replaced by its variable when that is set, as for the
// mail servers.
void set_trust(CURL* handle) {
  if (std::optional<std::string> file = environment_variable("SSL_CERT_FILE")) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, file->c_str());
  }
  if (std::optional<std::string> directory = environment_variable("SSL_CERT_DIR")) {
    curl_easy_setopt(handle, CURLOPT_CAPATH, directory->c_str());
  }
}

void set_options(CURL* handle, const std::string& url, const std::string& form,
                 std::int64_t timeout_s, curl_slist* headers, std::string& body, char* error) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set_trust(handle);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_s));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "orvel/" ORVEL_VERSION_TEXT);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
}

}  // namespace

bool http_address_allowed(const std::string& url) {
  std::unique_ptr<CURLU, UrlRelease> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return false;
  }
  std::optional<std::string> scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = url_part(parsed.get(), CURLUPART_HOST);
  if (!scheme || !host) return false;
  if (*scheme == "https") return true;
  return *scheme == "http" && (*host == "127.0.0.1" || *host == "localhost" || *host == "[::1]");
}

HttpResult http_post_form(const std::string& url, const FormFields& fields,
                          std::int64_t timeout_s) {
  if (!http_address_allowed(url)) {
    return HttpFailure{"refusing " + url + ": only https addresses (or http on this computer)"};
  }
  std::unique_ptr<CURL, EasyRelease> handle(curl_easy_init());
  curl_slist* accept = curl_slist_append(nullptr, "Accept: application/json");
  std::unique_ptr<curl_slist, ListRelease> headers(accept);
  if (!handle || !headers) return HttpFailure{"cannot set up an HTTP request"};
  std::string form = form_encode(fields);
  std::string body;
  body.reserve(16384);  // token answers fit, so growing leaves no copy behind in freed memory
  char error[CURL_ERROR_SIZE] = {};
  set_options(handle.get(), url, form, timeout_s, headers.get(), body, error);
  CURLcode rc = curl_easy_perform(handle.get());
  wipe_secret(form);
  if (rc != CURLE_OK) {
    wipe_secret(body);
    std::string why = error[0] != '\0' ? error : curl_easy_strerror(rc);
    return HttpFailure{"cannot reach " + url + ": " + why};
  }
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{status, std::move(body)};
}
