// Percent-encoding for OAuth 2.0 requests: form bodies, query strings and the parameters of a
// redirected address.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Name and value pairs in the order they are sent.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Every byte but ALPHA, DIGIT, "-", ".", "_" and "~" as "%XX" with upper-case digits (RFC 3986).
std::string percent_encode(std::string_view text);

// name=value pairs joined by "&", both percent-encoded, a blank as "+"
// (application/x-www-form-urlencoded).
std::string form_encode(const FormFields& fields);

// Decodes "%XX" (and "+" as a blank); none for a "%" not followed by two hexadecimal digits.
std::optional<std::string> percent_decode(std::string_view text);

// The parameters of a query string ("a=1&b=2", without "?"); a later duplicate is ignored. None
// when an escape is malformed.
std::optional<std::map<std::string, std::string>> query_parameters(std::string_view query);

// The query of an address: the text between the first "?" and a "#"; empty when it has none.
std::string_view query_of_address(std::string_view address);
