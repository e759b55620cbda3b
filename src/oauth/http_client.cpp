/*
 * Sends form-encoded POST requests through libcurl, which is opened at run time and bound symbol
 * by symbol into one process-wide table reached through curl(). Both public functions first check
 * that every symbol was bound. http_post_form then checks the address, sets up an easy handle with
 * one Accept header, performs the exchange, and returns either the status and body or a one-line
 * failure. Deleters held in unique_ptr release libcurl's objects on every return.
 */
#include "oauth/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "platform/process.h"
#include "platform/shared_library.h"
#include "settings/password.h"

namespace {

constexpr std::size_t body_limit = 1 << 20;

// libcurl is loaded on the first request: linked into the program, it and the libraries it pulls
// in would double the memory and add to the start-up of every plain send.
struct CurlLibrary {
  LoadedLibrary library;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_url) url = nullptr;
  decltype(&::curl_url_set) url_set = nullptr;
  decltype(&::curl_url_get) url_get = nullptr;
  decltype(&::curl_url_cleanup) url_cleanup = nullptr;
  decltype(&::curl_free) free = nullptr;
  bool complete = false;
};

template <typename Function>
bool bind(const LoadedLibrary& library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(shared_library_symbol(library, name));
  return function != nullptr;
}

CurlLibrary load_curl() {
  CurlLibrary curl;
  curl.library = load_shared_library("libcurl.so.4");
  const LoadedLibrary& l = curl.library;
  // The && chain stops at the first missing symbol and leaves the later members null. complete is
  // true only when all thirteen were found, and the public functions check it before any call
  // through the table.
  curl.complete =
      bind(l, curl.easy_init, "curl_easy_init") && bind(l, curl.easy_setopt, "curl_easy_setopt") &&
      bind(l, curl.easy_perform, "curl_easy_perform") &&
      bind(l, curl.easy_getinfo, "curl_easy_getinfo") &&
      bind(l, curl.easy_cleanup, "curl_easy_cleanup") &&
      bind(l, curl.easy_strerror, "curl_easy_strerror") &&
      bind(l, curl.slist_append, "curl_slist_append") &&
      bind(l, curl.slist_free_all, "curl_slist_free_all") && bind(l, curl.url, "curl_url") &&
      bind(l, curl.url_set, "curl_url_set") && bind(l, curl.url_get, "curl_url_get") &&
      bind(l, curl.url_cleanup, "curl_url_cleanup") && bind(l, curl.free, "curl_free");
  return curl;
}

const CurlLibrary& curl() {
  // Loaded once, on the first call, and the language makes the initialisation of this static
  // thread-safe. A failed load is kept and never retried.
  static const CurlLibrary library = load_curl();
  return library;
}

struct EasyRelease {
  void operator()(CURL* handle) const { curl().easy_cleanup(handle); }
};
struct UrlRelease {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
struct ListRelease {
  void operator()(curl_slist* list) const { curl().slist_free_all(list); }
};

std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  // The text belongs to libcurl, so it is copied and then released with curl_free.
  if (curl().url_get(url, part, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string value = text;
  curl().free(text);
  return value;
}

size_t collect_body(char* data, size_t size, size_t count, void* target) {
  std::string& body = *static_cast<std::string*>(target);
  std::size_t n = size * count;
  // Returning fewer bytes than were given makes libcurl abort with a write error. Example: with
  // 1,048,000 bytes held, a 1,000-byte chunk would reach 1,049,000 > 1,048,576, so it is refused.
  if (body.size() + n > body_limit) return 0;
  body.append(data, n);
  return n;
}

// The trust store: OpenSSL's defaults, each replaced by its variable when that is set, as for the
// mail servers.
void set_trust(CURL* handle) {
  if (std::optional<std::string> file = environment_variable("SSL_CERT_FILE")) {
    curl().easy_setopt(handle, CURLOPT_CAINFO, file->c_str());
  }
  if (std::optional<std::string> directory = environment_variable("SSL_CERT_DIR")) {
    curl().easy_setopt(handle, CURLOPT_CAPATH, directory->c_str());
  }
}

void set_options(CURL* handle, const std::string& url, const std::string& form,
                 std::int64_t timeout_s, curl_slist* headers, std::string& body, char* error) {
  // libcurl copies string options such as the URL, but it uses the form, the header list, the body
  // and the error buffer by pointer. Those must outlive easy_perform, and http_post_form keeps
  // them on its stack.
  curl().easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https,http");
  curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl().easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl().easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl().easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  set_trust(handle);
  // NOSIGNAL keeps libcurl's timeouts from using signals. TIMEOUT bounds the whole exchange,
  // connecting included.
  curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_s));
  curl().easy_setopt(handle, CURLOPT_USERAGENT, "orvel/" ORVEL_VERSION_TEXT);
  curl().easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  // POSTFIELDS makes this a POST with libcurl's default form-urlencoded type. The explicit size
  // spares a strlen.
  curl().easy_setopt(handle, CURLOPT_POSTFIELDS, form.c_str());
  curl().easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
  curl().easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
}

}  // namespace

bool http_address_allowed(const std::string& url) {
  if (!curl().complete) return false;
  std::unique_ptr<CURLU, UrlRelease> parsed(curl().url());
  if (!parsed || curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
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
  // Checked first so that a missing library is reported as such; otherwise http_address_allowed
  // would simply refuse the address.
  if (!curl().complete) {
    return HttpFailure{"cannot load libcurl (libcurl.so.4): " + curl().library.error};
  }
  if (!http_address_allowed(url)) {
    return HttpFailure{"refusing " + url + ": only https addresses (or http on this computer)"};
  }
  std::unique_ptr<CURL, EasyRelease> handle(curl().easy_init());
  curl_slist* accept = curl().slist_append(nullptr, "Accept: application/json");
  std::unique_ptr<curl_slist, ListRelease> headers(accept);
  if (!handle || !headers) return HttpFailure{"cannot set up an HTTP request"};
  std::string form = form_encode(fields);
  std::string body;
  body.reserve(16384);  // token answers fit, so growing leaves no copy behind in freed memory
  // Zeroed so that an empty buffer after a failure can be detected, in which case the generic text
  // for rc is used instead.
  char error[CURL_ERROR_SIZE] = {};
  set_options(handle.get(), url, form, timeout_s, headers.get(), body, error);
  CURLcode rc = curl().easy_perform(handle.get());
  // The form is wiped whatever the outcome. A failure's partial body is wiped here, while a
  // successful body goes to the caller.
  wipe_secret(form);
  if (rc != CURLE_OK) {
    wipe_secret(body);
    std::string why = error[0] != '\0' ? error : curl().easy_strerror(rc);
    return HttpFailure{"cannot reach " + url + ": " + why};
  }
  long status = 0;
  curl().easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{status, std::move(body)};
}
