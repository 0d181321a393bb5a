#pragma once
// The two audio layouts the plug-in offers; the first is current when an instance is created.
#include <cstdint>

namespace sarnet {

enum class Layout : uint32_t { StereoWithSidechain = 0, MonoWithSidechain = 1 };
inline constexpr uint32_t kLayoutCount = 2;

// Channels of the main input, the main output and the "Kick" sidechain.
constexpr uint32_t layout_channels(Layout l) noexcept { return l == Layout::MonoWithSidechain ? 1u : 2u; }

}  // namespace sarnet
