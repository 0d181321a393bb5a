#pragma once
// The engine's busiest configuration and an input that exercises it, shared by the engine tests
// and the engine benchmark so both speak of the same "everything on".
#include <cstddef>
#include <vector>

#include "sarnet/core/settings.h"

namespace test {

// Everything on: Ghost 100 % from 150 Hz, Drive, Dynamics, Glide, Keep, Output trim, Phase and
// Kick lock.
sarnet::core::Settings everything_on();

// A bass note (55 Hz with an overtone at 165 Hz) on the left, the same 1 dB lower on the right,
// and a decaying kick in the sidechain every `kick_every` frames.
struct BassAndKick {
  std::vector<float> l, r, kick;
};
BassAndKick bass_and_kick(float sample_rate, size_t frames, size_t kick_every);

}  // namespace test
