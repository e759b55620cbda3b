// Random bytes from the kernel's generator, for values an attacker must not guess (PKCE verifiers,
// the state of a sign-in).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// n bytes from getrandom; none when the kernel cannot supply them.
std::optional<std::string> random_bytes(std::size_t n);
