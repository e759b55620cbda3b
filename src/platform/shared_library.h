// Libraries loaded when a run first needs them rather than at every start: OAuth 2.0 brings in an
// HTTP library with a long tail of dependencies that a plain send never uses.
#pragma once

#include <string>

struct LoadedLibrary {
  void* handle = nullptr;  // null when the library could not be loaded
  std::string error;       // why, when it could not
};

// Loads the library by its file name (the system's search path applies). It stays loaded until
// the process ends.
LoadedLibrary load_shared_library(const char* file_name);

// The address of a symbol of a loaded library, or null.
void* shared_library_symbol(const LoadedLibrary& library, const char* name);
