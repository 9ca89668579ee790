#pragma once

// The desktop libraries are loaded when first needed, so that the program also runs, silent
// jobs at least, where they are not installed.
#include <dlfcn.h>

#include <type_traits>

namespace vormlift {

/// The library `soname`, loaded with its symbols kept to itself; null when it is missing.
inline void* OpenRuntimeLibrary(const char* soname) { return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

/// Looks `name` up in `library` and the libraries it depends on. False when it is missing.
template <typename Function>
bool FindFunction(void* library, const char* name, Function& function) {
    static_assert(std::is_pointer_v<Function>);
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

}  // namespace vormlift
