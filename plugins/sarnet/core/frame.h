#pragma once
// One stereo frame of samples; a mono engine leaves `r` at 0.

namespace sarnet::core {

struct Frame {
  float l = 0.0f;
  float r = 0.0f;
};

}  // namespace sarnet::core
