#include "sarnet-render/tool_error.h"

#include <cstdio>
#include <new>

namespace tools::render {

int run_reporting_errors(const std::function<int()>& run) {
  try {
    return run();
  } catch (const UsageError& e) {
    std::fprintf(stderr, "sarnet-render: %s\n", e.what());
    return 2;
  } catch (const ToolError& e) {
    std::fprintf(stderr, "sarnet-render: %s\n", e.what());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "sarnet-render: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sarnet-render: unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "sarnet-render: unexpected error\n");
  }
  return 1;
}

}  // namespace tools::render
