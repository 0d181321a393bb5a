#include "common/ui/shell/x11_library.h"

#include <dlfcn.h>

#include <new>

namespace common::ui {
namespace {

// Takes `name` from `library` into `entry`; false with the reason when it has none.
template <class Function>
bool take(void* library, const char* file, const char* name, Function& entry, std::string& error) {
  entry = reinterpret_cast<Function>(dlsym(library, name));
  if (entry != nullptr) return true;
  error = std::string(file) + " has no " + name;
  return false;
}

void* open(const char* file, std::string& error) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = std::string(file) + " could not be loaded" + (why != nullptr ? std::string(": ") + why : "");
  }
  return library;
}

X11Library table;

}  // namespace

bool X11Library::load(const char* x11, const char* gl, std::string& error) {
  void* x11_lib = open(x11, error);
  if (x11_lib == nullptr) return false;
  void* gl_lib = open(gl, error);
  if (gl_lib == nullptr) {
    dlclose(x11_lib);
    return false;
  }
  bool ok = true;
#define SARNET_X11_TAKE(name) ok = ok && take(x11_lib, x11, #name, name, error);
  SARNET_X11_FUNCTIONS(SARNET_X11_TAKE)
#undef SARNET_X11_TAKE
#define SARNET_GLX_TAKE(name) ok = ok && take(gl_lib, gl, #name, name, error);
  SARNET_GLX_FUNCTIONS(SARNET_GLX_TAKE)
#undef SARNET_GLX_TAKE
  if (!ok) {
    *this = X11Library{};
    dlclose(gl_lib);
    dlclose(x11_lib);
  }
  return ok;
}

const X11Library* x11_library(const char** reason) noexcept {
  struct Loaded {
    bool ok = false;
    std::string reason;  // empty when even the reason could not be kept
  };
  static const Loaded loaded = []() noexcept {
    Loaded l;
    try {
      l.ok = table.load(X11Library::kX11, X11Library::kGL, l.reason);
    } catch (const std::bad_alloc&) {
      l.reason.clear();
    }
    return l;
  }();
  if (reason != nullptr) {
    *reason = loaded.ok               ? nullptr
              : loaded.reason.empty() ? "there was no memory to load the X11 libraries"
                                      : loaded.reason.c_str();
  }
  return loaded.ok ? &table : nullptr;
}

const X11Library& x11() noexcept { return table; }

}  // namespace common::ui
