#pragma once
// Loading a module file and finding a symbol in it: the only platform code of sarnet-render.
// One source file per system implements it; CMake picks the file.
#include <memory>
#include <string>

namespace tools::render {

class SharedLibrary {
 public:
  // Null with `error` filled when the file cannot be loaded.
  static std::unique_ptr<SharedLibrary> open(const std::string& path, std::string& error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The exported symbol's address, or null.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace tools::render
