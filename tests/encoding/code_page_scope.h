// Runs a test under one code page and puts the previous one back afterwards.
#pragma once

#include "platform/codepage.h"

class CodePageScope {
 public:
  explicit CodePageScope(CodePage code_page) : saved_(current_code_page()) {
    set_code_page(code_page);
  }
  ~CodePageScope() { set_code_page(saved_); }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  CodePage saved_;
};
