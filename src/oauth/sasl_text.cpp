/*
 * Builds the SASL initial responses that carry an access token, appending each field with a 0x01
 * separator. The base64 variants encode the plain text and then wipe it, since it holds the token.
 */
#include "oauth/sasl_text.h"

#include "encoding/base64.h"
#include "settings/password.h"

namespace {

// The authorization identity of a GS2 header (RFC 5801): "," and "=" are escaped.
std::string gs2_name(std::string_view user) {
  // Example: a,b=c becomes a=2Cb=3Dc.
  std::string name;
  for (char c : user) {
    if (c == ',') {
      name += "=2C";
    } else if (c == '=') {
      name += "=3D";
    } else {
      name += c;
    }
  }
  return name;
}

}  // namespace

std::string xoauth2_initial_response(std::string_view user, std::string_view access_token) {
  std::string text;
  // The 32 extra bytes cover the 20 fixed ones, so the string never grows and leaves no copy of
  // the token behind in freed memory.
  text.reserve(user.size() + access_token.size() + 32);
  text.append("user=").append(user).append(
      "\x01"
      "auth=Bearer ");
  text.append(access_token).append("\x01\x01");
  return text;
}

std::string oauthbearer_initial_response(std::string_view user, std::string_view server,
                                         unsigned port, std::string_view access_token) {
  std::string text;
  text.reserve(user.size() + server.size() + access_token.size() + 64);
  text.append("n,a=")
      .append(gs2_name(user))
      .append(
          ",\x01"
          "host=")
      .append(server);
  text.append(
          "\x01"
          "port=")
      .append(std::to_string(port))
      .append(
          "\x01"
          "auth=Bearer ");
  text.append(access_token).append("\x01\x01");
  return text;
}

namespace {

// Takes the text by value, so a temporary moves in and the copy this function owns is the one that
// gets wiped.
std::string base64_then_wipe(std::string raw) {
  std::string encoded = base64_encode(raw);
  wipe_secret(raw);
  return encoded;
}

}  // namespace

std::string xoauth2_initial_response_base64(std::string_view user, std::string_view access_token) {
  return base64_then_wipe(xoauth2_initial_response(user, access_token));
}

std::string oauthbearer_initial_response_base64(std::string_view user, std::string_view server,
                                                unsigned port, std::string_view access_token) {
  return base64_then_wipe(oauthbearer_initial_response(user, server, port, access_token));
}
