// How a run fails: the code it ends with travels up to the driver, which alone prints it, cleans up
// and turns it into the exit status. Owners release what they hold on the way up.
#pragma once

#include <string>
#include <utility>

#include "core/result_code.h"

struct Failure {
  ResultCode code = ResultCode::unknown_error;
  // The server's reply code when a server refused; 0 otherwise. Printed as "[server->nnn]".
  int reply_code = 0;
  // One line for standard error that tells the operator why (a refusal's reply text, what timed
  // out); empty when the result line says it all.
  std::string detail;
};

[[noreturn]] inline void fail(ResultCode code, int reply_code = 0, std::string detail = {}) {
  throw Failure{code, reply_code, std::move(detail)};
}

[[noreturn]] inline void fail_with_detail(ResultCode code, std::string detail) {
  throw Failure{code, 0, std::move(detail)};
}
