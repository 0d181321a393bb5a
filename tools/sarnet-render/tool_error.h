#pragma once
// The errors of sarnet-render: a message for the user, thrown where the problem is found and
// printed by main. A UsageError is a command line that does not say what to do (exit status 2);
// a ToolError is a request refused or a step that failed (exit status 1).
#include <stdexcept>

namespace tools::render {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UsageError : ToolError {
  using ToolError::ToolError;
};

}  // namespace tools::render
