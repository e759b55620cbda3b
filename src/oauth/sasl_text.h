// The SASL texts that carry an OAuth 2.0 access token: XOAUTH2 and OAUTHBEARER (RFC 7628).
#pragma once

#include <string>
#include <string_view>

// "user=" user 0x01 "auth=Bearer " token 0x01 0x01.
std::string xoauth2_initial_response(std::string_view user, std::string_view access_token);

// The GS2 header "n,a=" user "," first, then 0x01 "host=" server 0x01 "port=" port 0x01
// "auth=Bearer " token 0x01 0x01. A "," or "=" in the user is written "=2C" or "=3D" as the GS2
// header requires.
std::string oauthbearer_initial_response(std::string_view user, std::string_view server,
                                         unsigned port, std::string_view access_token);

// The same texts in base64, as they follow "AUTH XOAUTH2 " and "AUTH OAUTHBEARER ".
std::string xoauth2_initial_response_base64(std::string_view user, std::string_view access_token);
std::string oauthbearer_initial_response_base64(std::string_view user, std::string_view server,
                                                unsigned port, std::string_view access_token);

// The answer to a 334 challenge that reports an error: XOAUTH2 takes an empty line, OAUTHBEARER a
// single 0x01 ("AQ==" in base64). Both are then answered with the final failure reply.
inline constexpr std::string_view xoauth2_error_answer = "";
inline constexpr std::string_view oauthbearer_error_answer = "AQ==";
