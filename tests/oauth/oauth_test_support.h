// Helpers of the OAuth tests: a clock that only moves when the code under test sleeps, and a
// sign-in interface that records what it was shown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oauth/oauth_outcome.h"
#include "oauth/sign_in.h"

// Starts at a fixed time; each sleep is recorded and moves the time on by its length.
struct FakeClock {
  std::int64_t now = 1700000000;
  std::vector<std::int64_t> sleeps;

  OAuthClock clock() {
    return {[this] { return now; },
            [this](std::int64_t seconds) {
              sleeps.push_back(seconds);
              now += seconds;
            }};
  }
};

class RecordingUi : public SignInInterface {
 public:
  struct DeviceCode {
    std::string uri, code, message;
  };
  std::vector<DeviceCode> device_codes;
  std::vector<std::string> addresses;
  std::vector<std::string> messages;
  // Lines handed out one per call of pasted_line, after the address was shown.
  std::deque<std::string> pasted;
  // Called when the authorization address is shown (to play the browser).
  std::function<void(const std::string&)> on_address;
  // Called each time the sign-in waits for a pasted line.
  std::function<void()> on_wait;

  void show_device_code(const std::string& uri, const std::string& code,
                        const std::string& message) override {
    device_codes.push_back({uri, code, message});
  }
  void show_authorization_address(const std::string& address) override {
    addresses.push_back(address);
    if (on_address) on_address(address);
  }
  void show_message(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> pasted_line(std::int64_t) override {
    if (on_wait) on_wait();
    if (pasted.empty()) return std::nullopt;
    std::string line = pasted.front();
    pasted.pop_front();
    return line;
  }
};
