// The log folder rule of POSIX systems.
#include <stdlib.h>

#include "support/log_folder.h"

namespace test {

std::filesystem::path isolate_log_folder() {
  char tmpl[] = "/tmp/sarnet-test-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return {};
  setenv("XDG_STATE_HOME", dir, 1);
  return dir;
}

}  // namespace test
