/*
 * Converts expected texts from UTF-8 to code page 932 with iconv, only when the locale is "C".
 */
#include "support/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

std::string cp932(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // Each UTF-8 character, at least one byte long, becomes at most two CP932 bytes, so this size is
  // enough.
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "cannot convert to CP932: " << utf8;
  }
  iconv_close(cd);
  // Keeps only the bytes iconv wrote.
  out.resize(out.size() - out_left);
  return out;
}

std::string in_locale(std::string_view utf8, std::string_view locale) {
  return locale == "C" ? cp932(utf8) : std::string(utf8);
}
