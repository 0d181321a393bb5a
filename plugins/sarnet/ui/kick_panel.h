#pragma once
// The ADVANCED view's kick card: KICK LOCK with its status, the Duck, Release and Offset knobs,
// and the audition that steps the restart offset through −30 … +30 ms, charts the kick-and-sub
// sum per offset and lets KEEP copy the offset that is playing into Offset.
#include <string>

#include "sarnet/core/feedback.h"
#include "sarnet/ui/panel.h"

namespace sarnet::ui {

inline constexpr int kKicksPerAuditionStep = 4;

// The restart offset of chart column i (0 … 12): −30 + 5 i ms.
float audition_offset_ms(int column) noexcept;
// "off", "no kick in the sidechain", "12 kicks · sum +3.5 dB" or "1 kicks".
std::string kick_status(bool kick_lock, const core::Feedback& f);
// The chart's bar height as a fraction of its full height: −9 … +3 dB, at least 0.02.
float audition_bar_fraction(float sum_db) noexcept;
// Index of the column whose offset is `offset_ms` (within 0.01 ms), or -1.
int audition_column_of(float offset_ms) noexcept;
// KEEP is possible while the audition runs and at least one kick was counted.
bool keep_enabled(bool audition, const core::Feedback& f) noexcept;

// Contents of the kick card, `width` points wide.
void kick_card(Panel& p, float width);

}  // namespace sarnet::ui
