/*
 * Loads shared libraries with dlopen and looks up their symbols with dlsym.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

LoadedLibrary load_shared_library(const char* file_name) {
  LoadedLibrary library;
  // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps them out of the global
  // namespace.
  library.handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) {
    const char* error = dlerror();
    // The dlerror text is kept; if there is none, the file name is kept instead.
    library.error = error != nullptr ? error : file_name;
  }
  return library;
}

void* shared_library_symbol(const LoadedLibrary& library, const char* name) {
  return library.handle == nullptr ? nullptr : dlsym(library.handle, name);
}
