#pragma once
// Folds a run of one message, given again and again, into its first line and a count, so a
// host that repeats a mistake on every call adds one line to the diagnostic log, not one per
// call. A repeat is only counted; the count is written ("repeated N more times: ...") when a
// different message comes, at most kSummaryEvery after the run's last line while it goes on,
// or when the log is finished.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarnet::diag {

enum class Level { Info, Warn };

struct LogLine {
  Level level = Level::Info;
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

class RepeatFold {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kSummaryEvery = std::chrono::minutes(1);

  // The lines to write for `message` arriving at `now`, in order: the count of the run it
  // ends, then the message itself; only a summary, or nothing, while it repeats the run.
  std::vector<LogLine> take(Level level, std::string_view message, Clock::time_point now);
  // The count of the run so far when it has repeats not yet written (then counted anew).
  std::optional<LogLine> finish();

 private:
  LogLine summary() const;

  std::optional<LogLine> last_;
  uint64_t repeats_ = 0;  // since the last line written for the run
  Clock::time_point last_written_{};
};

}  // namespace sarnet::diag
