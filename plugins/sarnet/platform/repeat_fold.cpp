#include "sarnet/platform/repeat_fold.h"

namespace sarnet::diag {

std::vector<LogLine> RepeatFold::take(Level level, std::string_view message, Clock::time_point now) {
  std::vector<LogLine> lines;
  if (last_ && last_->level == level && last_->text == message) {
    ++repeats_;
    if (now - last_written_ >= kSummaryEvery) {
      lines.push_back(summary());
      repeats_ = 0;
      last_written_ = now;
    }
    return lines;
  }
  if (auto pending = finish()) lines.push_back(std::move(*pending));
  last_ = LogLine{level, std::string(message)};
  repeats_ = 0;
  last_written_ = now;
  lines.push_back(*last_);
  return lines;
}

std::optional<LogLine> RepeatFold::finish() {
  if (!last_ || repeats_ == 0) return std::nullopt;
  LogLine line = summary();
  repeats_ = 0;
  return line;
}

LogLine RepeatFold::summary() const {
  const char* times = repeats_ == 1 ? " more time: " : " more times: ";
  return {last_->level, "repeated " + std::to_string(repeats_) + times + last_->text};
}

}  // namespace sarnet::diag
