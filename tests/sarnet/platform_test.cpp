/*
 * Checks where the log file goes and that the running module can find its own file. Each log case
 * sets XDG_STATE_HOME and HOME through scoped EnvVar objects before asking for the path, then
 * restores them. The environment belongs to the whole process, so these cases must not overlap
 * with other threads that use it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "sarnet/platform/paths.h"

namespace sarnet::platform {
namespace {

// Sets or unsets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the buffer getenv returns may change once the variable is set
    // again.
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive the object, as string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LogPath, FollowsTheXdgStateConvention) {
  struct Case {
    const char* name;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_STATE_HOME set", "/var/tmp/st", "/home/u", "/var/tmp/st/sarnet/sarnet.log"},
      {"XDG_STATE_HOME empty", "", "/home/u", "/home/u/.local/state/sarnet/sarnet.log"},
      {"XDG_STATE_HOME unset", nullptr, "/home/u", "/home/u/.local/state/sarnet/sarnet.log"},
      {"relative XDG_STATE_HOME is invalid", "rel/dir", "/home/u", "/home/u/.local/state/sarnet/sarnet.log"},
      {"no home either", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EnvVar xdg("XDG_STATE_HOME", c.xdg);
    const EnvVar home("HOME", c.home);
    EXPECT_EQ(log_file_path().string(), c.expected);
  }
}

TEST(ModulePath, NamesTheFileThisCodeWasLoadedFrom) {
  const std::filesystem::path p = module_path();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

}  // namespace
}  // namespace sarnet::platform
