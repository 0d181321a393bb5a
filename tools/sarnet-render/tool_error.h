#pragma once
// The errors of sarnet-render: a message for the user, thrown where the problem is found and
// printed by main. A UsageError is a command line that does not say what to do (exit status 2);
// a ToolError is a request refused or a step that failed (exit status 1).
#include <functional>
#include <stdexcept>

namespace tools::render {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct UsageError : ToolError {
  using ToolError::ToolError;
};

// Runs `run` and returns its exit status; whatever it throws is printed on standard error
// ("sarnet-render: ...") and ends in 2 for a UsageError, else 1, so every file the tool made
// is removed on the way out.
int run_reporting_errors(const std::function<int()>& run);

}  // namespace tools::render
