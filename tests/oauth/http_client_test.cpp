/*
 * Exercises http_post_form and http_address_allowed against fake servers. Each test checks either
 * the HttpResponse side of the returned variant, which carries whatever HTTP status came back with
 * its body, or the HttpFailure side, whose reason names the address that could not be used. The
 * TLS cases that expect success create TrustTestCaInProcess first so the fake endpoint's
 * certificate can verify; plain http on loopback and refused addresses need no CA.
 */
#include "oauth/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_server.h"
#include "support/fake_token_endpoint.h"

namespace {

using testing::HasSubstr;

// A 400 still comes back as a response, not a failure. The form is URL-encoded: the space in the
// scope becomes '+' and the '&' becomes %26, so the value cannot split into a second field.
TEST(HttpClient, PostsTheFormAndReturnsStatusAndBody) {
  TrustTestCaInProcess trust;
  FakeTokenEndpoint endpoint({{400, R"({"error":"invalid_request"})"}});
  HttpResult result =
      http_post_form(endpoint.url("/tenant/oauth2/v2.0/token"),
                     {{"grant_type", "client_credentials"}, {"scope", "a b&c"}}, 10);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result)) << std::get<HttpFailure>(result).reason;
  EXPECT_EQ(std::get<HttpResponse>(result).status, 400);
  EXPECT_EQ(std::get<HttpResponse>(result).body, R"({"error":"invalid_request"})");
  std::vector<FakeHttpRequest> requests = endpoint.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/tenant/oauth2/v2.0/token");
  EXPECT_EQ(requests[0].headers["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].headers["accept"], "application/json");
  EXPECT_EQ(requests[0].body, "grant_type=client_credentials&scope=a+b%26c");
}

// Like the mail servers: the certificate must chain to a trusted root and name the host.
TEST(HttpClient, RefusesCertificatesThatDoNotVerify) {
  TrustTestCaInProcess trust;
  for (ServerCertificate certificate :
       {ServerCertificate::untrusted_issuer, ServerCertificate::other_name,
        ServerCertificate::expired}) {
    FakeTokenEndpoint endpoint({{200, "{}"}}, {.certificate = certificate});
    HttpResult result = http_post_form(endpoint.url("/token"), {{"secret", "s"}}, 10);
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(result)) << static_cast<int>(certificate);
    EXPECT_THAT(std::get<HttpFailure>(result).reason,
                HasSubstr("cannot reach " + endpoint.url("/token") + ": "));
    // Each bad certificate ends the connection before any request is sent, so the endpoint records
    // nothing.
    EXPECT_TRUE(endpoint.requests().empty());
  }
}

// Without SSL_CERT_FILE naming the test CA, only the system store counts, which does not hold it.
TEST(HttpClient, TestCaIsNotTrustedByTheSystemStore) {
  FakeTokenEndpoint endpoint({{200, "{}"}});
  HttpResult result = http_post_form(endpoint.url("/token"), {}, 10);
  EXPECT_TRUE(std::holds_alternative<HttpFailure>(result));
  EXPECT_TRUE(endpoint.requests().empty());
}

// The 302 is handed back as it is; the Location target on port 1 is never contacted and only the
// one request is recorded.
TEST(HttpClient, RedirectsAreNotFollowed) {
  TrustTestCaInProcess trust;
  FakeTokenEndpoint endpoint({{302, "", "Location: https://127.0.0.1:1/elsewhere\r\n"}});
  HttpResult result = http_post_form(endpoint.url("/token"), {}, 10);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
  EXPECT_EQ(std::get<HttpResponse>(result).status, 302);
  EXPECT_EQ(endpoint.requests().size(), 1u);
}

TEST(HttpClient, AllowedAddresses) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://login.microsoftonline.com/common/oauth2/v2.0/token", true},
      {"https://127.0.0.1:8443/token", true},
      {"http://127.0.0.1:8080/token", true},
      {"http://localhost/token", true},
      {"http://[::1]:80/token", true},
      {"http://login.microsoftonline.com/common/oauth2/v2.0/token", false},
      {"http://127.0.0.1.example.com/token", false},
      {"http://localhost@evil.example/token", false},
      {"ftp://127.0.0.1/token", false},
      {"file:///etc/passwd", false},
      {"not a url", false},
  };
  for (const Case& c : cases) EXPECT_EQ(http_address_allowed(c.url), c.allowed) << c.url;
  // http_post_form applies the same check itself and fails before connecting, naming https in its
  // reason.
  HttpResult refused = http_post_form("http://example.com/token", {}, 10);
  ASSERT_TRUE(std::holds_alternative<HttpFailure>(refused));
  EXPECT_THAT(std::get<HttpFailure>(refused).reason, HasSubstr("only https"));
}

TEST(HttpClient, PlainHttpOnLoopback) {
  // No TLS here, so no test CA is needed; the loopback rule lets plain http through.
  FakeTokenEndpoint endpoint({{200, "{}"}}, {.tls = false});
  HttpResult result = http_post_form(endpoint.url("/token"), {{"a", "1"}}, 10);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
  EXPECT_EQ(endpoint.requests().at(0).form.at("a"), "1");
}

TEST(HttpClient, AnEndpointThatNeverAnswersRunsIntoTheTimeLimit) {
  Script silent;
  // The server reads the request and then stays silent past the time limit of 1 given to
  // http_post_form below.
  silent.read_once().pause(2500);
  FakeServer server(silent);
  HttpResult result =
      http_post_form("http://127.0.0.1:" + std::to_string(server.port()) + "/token", {}, 1);
  ASSERT_TRUE(std::holds_alternative<HttpFailure>(result));
  // Matched without its first letter, so either capitalisation of "timed out" passes.
  EXPECT_THAT(std::get<HttpFailure>(result).reason, HasSubstr("imed out"));
}

}  // namespace
