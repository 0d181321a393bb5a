#pragma once
// The module's one VST 3 class and its factory (IPluginFactory3).
#include "common/vst3/vst3.h"

namespace sarnet {

// Sarnet's VST 3 class id, fixed for good: projects and hosts find the plug-in by it. As the
// four numbers the standard writes identifiers in: 9F4518A0 803DAD39 ABDD3063 C1D5C755.
inline constexpr vst3::Uid kVst3ClassId = vst3::make_uid(0x9F4518A0, 0x803DAD39, 0xABDD3063, 0xC1D5C755);
inline constexpr char kVst3ClassIdText[] = "9F4518A0803DAD39ABDD3063C1D5C755";
inline constexpr char kVst3SubCategories[] = "Fx|Bass";
inline constexpr char kVst3SdkVersion[] = "VST 3.7.9";

// The factory the module hands out; it lives as long as the module.
vst3::IPluginFactory3* vst3_factory() noexcept;

}  // namespace sarnet
