// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes a file inside the directory (name relative to it) and returns its full path.
  std::string write_file(const std::string& name, const std::string& content) const;
  // Names of the entries of the directory (or of a subdirectory), sorted.
  std::string list(const std::string& subdirectory = "") const;

 private:
  std::string path_;
};

// Reads a whole file; fails the current test when it cannot.
std::string read_file(const std::string& path);
