#pragma once
// The one error type of sarnet-render: a message for the user, thrown where the problem is
// found and printed by main.
#include <stdexcept>

namespace tools::render {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace tools::render
