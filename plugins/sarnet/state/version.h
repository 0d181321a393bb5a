#pragma once
// The plug-in's version, as the descriptor, the log and the saved state carry it.

namespace sarnet {

inline constexpr char kVersion[] = "0.4.0";

}  // namespace sarnet
