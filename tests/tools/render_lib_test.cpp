// Parts of sarnet-render called directly: how errors end the tool and how names are printed.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "sarnet-render/file_name.h"
#include "sarnet-render/tool_error.h"

namespace render = tools::render;

namespace {

// Whatever escapes the tool's work ends in a message and an exit status, so that destructors
// run and no temporary file stays behind.
TEST(RenderErrors, EveryExceptionEndsInAMessageAndAnExitStatus) {
  const struct {
    const char* what;
    int (*run)();
    int code;
    std::string message;
  } cases[] = {
      {"done", [] { return 0; }, 0, ""},
      {"usage", []() -> int { throw render::UsageError("INPUT and OUTPUT are required"); }, 2,
       "sarnet-render: INPUT and OUTPUT are required\n"},
      {"refused", []() -> int { throw render::ToolError("output 'a.wav' exists"); }, 1,
       "sarnet-render: output 'a.wav' exists\n"},
      {"memory", []() -> int { throw std::bad_alloc(); }, 1, "sarnet-render: out of memory\n"},
      {"library", []() -> int { throw std::length_error("vector::_M_default_append"); }, 1,
       "sarnet-render: unexpected error: vector::_M_default_append\n"},
      {"anything", []() -> int { throw 42; }, 1, "sarnet-render: unexpected error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    const int code = render::run_reporting_errors(c.run);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(code, c.code);
  }
}

TEST(RenderFileNames, AreQuotedWithEverythingATerminalActsOnEscaped) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"bass.wav", "'bass.wav'"},
      {"a b/c.wav", "'a b/c.wav'"},
      {"a\nb\r\t.wav", "'a\\nb\\r\\t.wav'"},
      {"\x1b]0;title\x07", "'\\x1b]0;title\\x07'"},
      {"it's\\", "'it\\'s\\\\'"},
      {"\x7f", "'\\x7f'"},
      {"0\u00b0 \u00e9\u20ac\U0001F3B8", "'0\u00b0 \u00e9\u20ac\U0001F3B8'"},  // UTF-8 of 2, 3 and 4 bytes stays
      {"\xc2\x9b"
       "31m",
       "'\\xc2\\x9b31m'"},                    // U+009B, the C1 control sequence introducer
      {"\x9b", "'\\x9b'"},                    // the same as a raw byte
      {"\xff\xc3", "'\\xff\\xc3'"},           // not UTF-8; a sequence cut short
      {"\xc0\xaf", "'\\xc0\\xaf'"},           // overlong
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},  // a UTF-16 surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(render::quote_name(c.name), c.shown) << c.shown;
}

}  // namespace
