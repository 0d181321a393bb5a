// The diagnostic log's caps: a run of one message folded into its first line and a count, and
// the file moved to one previous file at its size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sarnet/platform/diag_log.h"
#include "sarnet/platform/repeat_fold.h"
#include "support/log_folder.h"

namespace sarnet::diag {
namespace {

using Clock = RepeatFold::Clock;
using std::chrono::seconds;

struct Given {
  Level level;
  const char* text;
  int at_seconds;
};

struct FoldCase {
  const char* name;
  std::vector<Given> given;
  std::vector<LogLine> written;  // everything written, finish() included
};

TEST(RepeatFold, WritesARunOnceAndItsCountWhenItEndsOrAMinuteHasPassed) {
  constexpr Level W = Level::Warn, I = Level::Info;
  const FoldCase cases[] = {
      {"different messages each written", {{W, "a", 0}, {W, "b", 0}, {I, "a", 0}}, {{W, "a"}, {W, "b"}, {I, "a"}}},
      {"a run ended by another message",
       {{W, "a", 0}, {W, "a", 1}, {W, "a", 2}, {W, "b", 3}},
       {{W, "a"}, {W, "repeated 2 more times: a"}, {W, "b"}}},
      {"one repeat", {{W, "a", 0}, {W, "a", 1}}, {{W, "a"}, {W, "repeated 1 more time: a"}}},
      {"the same text at another level is another message", {{W, "a", 0}, {I, "a", 0}}, {{W, "a"}, {I, "a"}}},
      {"a long run counted every minute",
       {{W, "a", 0}, {W, "a", 30}, {W, "a", 59}, {W, "a", 60}, {W, "a", 61}, {W, "a", 130}, {W, "a", 131}},
       {{W, "a"}, {W, "repeated 3 more times: a"}, {W, "repeated 2 more times: a"}, {W, "repeated 1 more time: a"}}},
      {"a run coming back after another is written again",
       {{W, "a", 0}, {W, "b", 0}, {W, "a", 0}, {W, "a", 0}},
       {{W, "a"}, {W, "b"}, {W, "a"}, {W, "repeated 1 more time: a"}}},
      {"nothing pending, nothing at the end", {{W, "a", 0}}, {{W, "a"}}},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    RepeatFold fold;
    std::vector<LogLine> written;
    const Clock::time_point start = Clock::now();
    for (const Given& g : c.given) {
      for (LogLine& line : fold.take(g.level, g.text, start + seconds(g.at_seconds))) written.push_back(line);
    }
    if (auto last = fold.finish()) written.push_back(*last);
    EXPECT_FALSE(fold.finish()) << "a count is written once";
    EXPECT_EQ(written, c.written);
  }
}

uintmax_t size_or_zero(const std::filesystem::path& p) {
  std::error_code ec;
  const uintmax_t n = std::filesystem::file_size(p, ec);
  return ec ? 0 : n;
}

std::string last_line(const std::filesystem::path& p) {
  std::ifstream file(p);
  std::string line, last;
  while (std::getline(file, line)) last = line;
  return last;
}

// Messages that all differ, well over two files' worth: the log and one previous file stay
// within the cap, the newest message is in the log, and no second previous file appears.
TEST(DiagLog, MovesToOnePreviousFileAtItsSize) {
  const std::filesystem::path folder = test::isolate_log_folder() / "rotation";
  const std::filesystem::path path = folder / "sarnet.log";
  init_once(path, "test");
  ASSERT_EQ(current_path(), path);
  const std::string padding(100, '.');
  const int messages = static_cast<int>(3 * kMaxFileBytes / padding.size());
  for (int i = 0; i < messages; ++i) warn("message " + std::to_string(i) + " " + padding);
  EXPECT_LE(size_or_zero(path), kMaxFileBytes);
  EXPECT_GT(size_or_zero(path), 0u);
  EXPECT_LE(size_or_zero(folder / "sarnet.1.log"), kMaxFileBytes);
  EXPECT_GT(size_or_zero(folder / "sarnet.1.log"), kMaxFileBytes / 2);
  EXPECT_FALSE(std::filesystem::exists(folder / "sarnet.2.log"));
  EXPECT_NE(last_line(path).find("message " + std::to_string(messages - 1) + " "), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(folder.parent_path(), ec);
}

}  // namespace
}  // namespace sarnet::diag
