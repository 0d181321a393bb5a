#pragma once
// Level conversions shared by the tracker and the engine.
#include <cmath>

namespace common::dsp {

// The amplitude ratio of `db` decibels.
inline float db_to_amplitude(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

}  // namespace common::dsp
