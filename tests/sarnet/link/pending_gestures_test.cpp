// Editor gestures waiting for the host: what a take sends after any sequence of begins, values
// and ends. (Both threads at once: link_stress_test.cpp.)
#include "sarnet/link/pending_gestures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace sarnet;

namespace {

using Pending = PendingGestures<2>;

std::string take_text(Pending& p) {
  std::ostringstream out;
  p.take([&](const GestureEvent& g) {
    if (out.tellp() > 0) out << ' ';
    if (g.index != 0) out << g.index << ':';
    switch (g.kind) {
      case GestureEvent::Kind::Begin:
        out << 'B';
        break;
      case GestureEvent::Kind::Value:
        out << 'V' << g.normalized;
        break;
      case GestureEvent::Kind::End:
        out << 'E';
        break;
    }
  });
  return out.str();
}

// Script: "B" begin, "V0.5" value, "E" end, "|" a take; a "1:" prefix names parameter 1.
// Returns what each take sent, joined by " | ".
std::string run(const std::string& script) {
  Pending p;
  std::istringstream in(script);
  std::string word;
  std::string sent;
  while (in >> word) {
    uint32_t index = 0;
    if (word.rfind("1:", 0) == 0) {
      index = 1;
      word = word.substr(2);
    }
    if (word == "|") {
      sent += (sent.empty() ? "" : " | ") + take_text(p);
    } else if (word == "B") {
      p.begin(index);
    } else if (word == "E") {
      p.end(index);
    } else {
      p.value(index, std::stof(word.substr(1)));
    }
  }
  return sent;
}

TEST(PendingGestures, TakesSendTheShortestFaithfulForm) {
  struct Case {
    const char* script;
    const char* sent;
    const char* why;
  };
  const Case cases[] = {
      {"B V0.1 V0.2 V0.3 E |", "B V0.3 E", "a whole drag between two flushes: its latest value"},
      {"B V0.1 | V0.2 V0.3 | E |", "B V0.1 | V0.3 | E", "a drag across flushes stays one gesture"},
      {"B V0.1 | V0.2 E B V0.3 |", "B V0.1 | V0.3 E B V0.3", "the host's open gesture ends before the next begins"},
      {"B V0.1 | E B V0.2 E |", "B V0.1 | V0.2 E", "gestures after the host's open one fold into its end"},
      {"B V0.1 E B V0.2 E B V0.3 E |", "B V0.3 E", "clicks the host did not collect: one gesture, last value"},
      {"B V0.1 E | |", "B V0.1 E | ", "nothing is sent twice"},
      {"B B V0.1 E E |", "B V0.1 E", "a second begin or end of the same gesture is no event"},
      {"E V0.4 |", "V0.4", "an end with nothing open is no event; a bare value stays bare"},
      {"B | E |", "B | E", "a gesture without a value"},
      {"B 1:B V0.1 1:V0.2 1:E E |", "B V0.1 E 1:B 1:V0.2 1:E", "parameters do not mix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(run(c.script), c.sent) << c.script;
  }
}

}  // namespace
