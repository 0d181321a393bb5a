#include "sarnet/state/state_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/state_stream.h"

using namespace sarnet;

namespace {

const std::string kFreshDocument(test::kFreshState);

using test::framed_state;

// A host input stream over `bytes` that hands out at most `pattern[k % size]` bytes per call.
StateReader reader_over(const std::string& bytes, std::vector<uint64_t> pattern = {1u << 30}) {
  return [&bytes, pattern, pos = size_t{0}, call = size_t{0}](void* dst, uint64_t n) mutable -> int64_t {
    const uint64_t take = std::min({n, pattern[call++ % pattern.size()], uint64_t{bytes.size() - pos}});
    std::memcpy(dst, bytes.data() + pos, take);
    pos += take;
    return static_cast<int64_t>(take);
  };
}

// A host output stream that takes at most `limit` bytes per call.
StateWriter writer_into(std::string& out, uint64_t limit = 1u << 30) {
  return [&out, limit](const void* src, uint64_t n) -> int64_t {
    const uint64_t take = std::min(n, limit);
    out.append(static_cast<const char*>(src), take);
    return static_cast<int64_t>(take);
  };
}

// Every parameter's stored bits and the editor size: "nothing changed" means all equal.
struct Snapshot {
  std::array<uint32_t, kParamCount> bits{};
  EditorSize size;
  bool operator==(const Snapshot&) const = default;
};

class StateTest : public ::testing::Test {
 protected:
  Snapshot snapshot() const {
    Snapshot s;
    for (uint32_t i = 0; i < kParamCount; ++i) s.bits[i] = std::bit_cast<uint32_t>(params.base_plain(i));
    s.size = editor.size();
    return s;
  }
  std::string save() const {
    std::string out;
    EXPECT_EQ(save_state(writer_into(out), params, editor), nullptr);
    return out;
  }
  LoadOutcome load(const std::string& doc) {
    const std::string bytes = framed_state(doc);
    return load_state(reader_over(bytes), params, editor);
  }
  // Moves every parameter and the editor size away from its default.
  void make_unusual() {
    for (uint32_t i = 0; i < kParamCount; ++i) params.set_normalized(i, 1.0f - default_normalized(i) * 0.7f);
    params.set_plain(kLevel, 0.1f);
    params.set_plain(kSplit, 500.0f);  // out of range, kept as loaded
    params.set_plain(kKickOffset, -0.0f);
    params.set_plain(kDrive, std::numeric_limits<float>::denorm_min());
    params.set_plain(kGhost, 1e-7f);
    params.set_plain(kKeep, 99.99999f);
    params.set_modulation(kGate, 0.3f);  // never saved
    editor.set_size({1200, 900});
  }
  SarnetParams params;
  EditorState editor;
};

TEST_F(StateTest, FreshInstanceSavesTheReferenceDocument) {
  const std::string bytes = save();
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(8), kFreshDocument);
  const uint64_t n = kFreshDocument.size();
  for (size_t i = 0; i < 8; ++i)  // least significant byte first
    EXPECT_EQ(static_cast<unsigned char>(bytes[i]), (n >> (8 * i)) & 0xff) << i;
}

TEST_F(StateTest, SaveLoadSaveGivesTheSameBytes) {
  make_unusual();
  const Snapshot before = snapshot();
  const std::string first = save();
  EXPECT_EQ(snapshot(), before) << "saving changed the instance";

  SarnetParams fresh_params;
  EditorState fresh_editor;
  const LoadOutcome r = load_state(reader_over(first), fresh_params, fresh_editor);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.changed.params);
  EXPECT_TRUE(r.changed.editor_size);
  std::string second;
  EXPECT_EQ(save_state(writer_into(second), fresh_params, fresh_editor), nullptr);
  EXPECT_EQ(second, first);
  for (uint32_t i = 0; i < kParamCount; ++i) {
    SCOPED_TRACE(param_info(i).id);
    EXPECT_EQ(std::bit_cast<uint32_t>(fresh_params.base_plain(i)), before.bits[i]);
  }
  EXPECT_EQ(fresh_params.modulation(kGate), 0.0f);
  EXPECT_EQ(fresh_editor.size(), (EditorSize{1200, 900}));
}

TEST(StateFormat, Float32TextIsShortestAndReadsBack) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {-42.0f, "-42.0"},
      {300.0f, "300.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.1f, "0.1"},
      {262.5f, "262.5"},
      {1e-7f, "1e-07"},
      {1e20f, "1e+20"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {NAN, "null"},
      {INFINITY, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StateDocument doc;
    doc.params.emplace_back("level", c.value);
    const std::string text = format_state(doc);
    EXPECT_EQ(text, R"({"version":"","params":{"level":{"f32":)" + std::string(c.text) + R"(}},"fields":{}})");
    if (!std::isfinite(c.value)) continue;
    const ParsedState back = parse_state(text);
    ASSERT_TRUE(back.document) << back.error;
    EXPECT_EQ(std::bit_cast<uint32_t>(std::get<float>(back.document->params.at(0).second)),
              std::bit_cast<uint32_t>(c.value));
  }
}

TEST_F(StateTest, NonFiniteValuesAreLeftOutSoTheStateStillLoads) {
  params.set_plain(kGlide, NAN);
  params.set_plain(kPhase, 12.5f);
  const std::string bytes = save();
  EXPECT_EQ(bytes.find("glide"), std::string::npos);
  SarnetParams other;
  other.set_plain(kGlide, 50.0f);
  EditorState other_editor;
  ASSERT_TRUE(load_state(reader_over(bytes), other, other_editor).ok());
  EXPECT_EQ(other.base_plain(kGlide), 50.0f);  // not mentioned: keeps its value
  EXPECT_EQ(other.base_plain(kPhase), 12.5f);
}

// Documents that load, and what they do to an instance whose values are all unusual.
TEST_F(StateTest, AcceptedDocumentsApplyByKindAndType) {
  const struct {
    const char* name;
    std::string doc;
    std::vector<std::pair<uint32_t, float>> plain;  // expected plain values afterwards
    EditorSize size;                                // expected editor size afterwards
  } cases[] = {
      {"no version", R"({"params":{"drive":{"f32":12.5}},"fields":{}})", {{kDrive, 12.5f}}, {1200, 900}},
      {"empty", R"({"version":"0.4.0","params":{},"fields":{}})", {}, {1200, 900}},
      {"source index", R"({"params":{"source":{"i32":2}},"fields":{}})", {{kSource, 2.0f}}, {1200, 900}},
      {"source id", R"({"params":{"source":{"string":"note"}},"fields":{}})", {{kSource, 2.0f}}, {1200, 900}},
      {"scale id", R"({"params":{"scale":{"string":"root"}},"fields":{}})", {{kScale, 3.0f}}, {1200, 900}},
      {"choice name is not an id", R"({"params":{"source":{"string":"Note"}},"fields":{}})", {}, {1200, 900}},
      {"choice index out of range", R"({"params":{"source":{"i32":7}},"fields":{}})", {}, {1200, 900}},
      {"type mismatch", R"({"params":{"level":{"i32":-9}},"fields":{}})", {}, {1200, 900}},
      {"bool for a float", R"({"params":{"gate":{"bool":true}},"fields":{}})", {}, {1200, 900}},
      {"out of range kept",
       R"({"params":{"split":{"f32":500.0},"octave":{"i32":5}},"fields":{}})",
       {{kSplit, 500.0f}, {kOctave, 5.0f}},
       {1200, 900}},
      {"integer token as f32", R"({"params":{"split":{"f32":120}},"fields":{}})", {{kSplit, 120.0f}}, {1200, 900}},
      {"switch",
       R"({"params":{"bypass":{"bool":true},"snap":{"bool":false}},"fields":{}})",
       {{kBypass, 1.0f}, {kSnap, 0.0f}},
       {1200, 900}},
      {"unknown id and keys",
       R"({"x":[1,{"a":null}],"params":{"nope":{"f32":1},"keep":{"f32":3}},"fields":{"other":"?"}})",
       {{kKeep, 3.0f}},
       {1200, 900}},
      {"editor size", R"({"params":{},"fields":{"editor":"{\"size\":[1000,880]}"}})", {}, {1000, 880}},
      {"editor extra members and blanks",
       R"({"params":{},"fields":{"editor":" {\"zoom\":2,\"size\":[901,833]}\n "}})",
       {},
       {901, 833}},
      {"editor unreadable",
       R"({"params":{"keep":{"f32":4}},"fields":{"editor":"{\"size\":[1,2,3]}"}})",
       {{kKeep, 4.0f}},
       {1200, 900}},
      {"editor negative", R"({"params":{},"fields":{"editor":"{\"size\":[-1,900]}"}})", {}, {1200, 900}},
      {"editor float", R"({"params":{},"fields":{"editor":"{\"size\":[1000.0,900]}"}})", {}, {1200, 900}},
      {"editor too large", R"({"params":{},"fields":{"editor":"{\"size\":[4294967296,900]}"}})", {}, {1200, 900}},
      {"editor trailing text", R"({"params":{},"fields":{"editor":"{\"size\":[1000,900]} x"}})", {}, {1200, 900}},
      {"white space around", " \n{\"params\":{},\"fields\":{}}\t\r\n ", {}, {1200, 900}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_unusual();
    const Snapshot before = snapshot();
    Snapshot expected = before;
    for (const auto& [index, v] : c.plain) expected.bits[index] = std::bit_cast<uint32_t>(v);
    expected.size = c.size;
    const LoadOutcome r = load(c.doc);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(snapshot(), expected);
    EXPECT_EQ(r.changed.params, expected.bits != before.bits);
    EXPECT_EQ(r.changed.editor_size, expected.size != before.size);
  }
}

// A stored size the editor cannot be drawn at (a window too large for the window system, or
// too small for the layout) loads held to the editor's range, the rest of the document still
// applies, and the load says what it held.
TEST_F(StateTest, OutOfRangeEditorSizesLoadHeldToTheEditorsRange) {
  const struct {
    EditorSize stored;
    EditorSize loaded;
  } cases[] = {
      {{32767, 32767}, {3920, 3488}}, {{65535, 65535}, {3920, 3488}}, {{4294967295u, 4294967295u}, {3920, 3488}},
      {{100000, 900}, {3920, 900}},   {{16000, 16000}, {3920, 3488}}, {{0, 0}, {900, 832}},
      {{0, 872}, {900, 872}},         {{1, 1}, {900, 832}},           {{3920, 3488}, {3920, 3488}},
      {{900, 832}, {900, 832}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored.width << " x " << c.stored.height);
    make_unusual();
    const std::string size = std::to_string(c.stored.width) + "," + std::to_string(c.stored.height);
    const LoadOutcome r = load(R"({"params":{"keep":{"f32":5}},"fields":{"editor":"{\"size\":[)" + size + R"(]}"}})");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(editor.size(), c.loaded);
    EXPECT_EQ(params.base_plain(kKeep), 5.0f);
    if (c.loaded == c.stored) {
      EXPECT_FALSE(r.changed.editor_size_held_from.has_value());
    } else {
      EXPECT_EQ(r.changed.editor_size_held_from, c.stored);
    }
  }
}

TEST_F(StateTest, SplitAboveItsRangeIsStoredWithNormalizedOne) {
  ASSERT_TRUE(load(R"({"params":{"split":{"f32":500.0}},"fields":{}})").ok());
  EXPECT_EQ(params.base_plain(kSplit), 500.0f);
  EXPECT_EQ(params.normalized(kSplit), 1.0f);
  EXPECT_STREQ(core::validate(params.settings()), "setting out of range");
}

TEST_F(StateTest, LoadingTheSameValuesReportsNoChange) {
  EXPECT_FALSE(load(kFreshDocument).changed.any());
  EXPECT_TRUE(load(R"({"params":{"drive":{"f32":1}},"fields":{}})").changed.params);
  EXPECT_FALSE(load(R"({"params":{"drive":{"f32":1}},"fields":{}})").changed.any());
  const StateChanges size_only = load(R"({"params":{},"fields":{"editor":"{\"size\":[1,1]}"}})").changed;
  EXPECT_TRUE(size_only.editor_size);
  EXPECT_FALSE(size_only.params);
}

// Documents that are refused whole: nothing at all may change.
TEST_F(StateTest, RefusedDocumentsChangeNothing) {
  const struct {
    const char* name;
    std::string doc;
    const char* error;  // start of the error text
  } cases[] = {
      {"no fields", R"({"version":"0.4.0","params":{"drive":{"f32":5}}})", "missing field fields"},
      {"no params", R"({"fields":{}})", "missing field params"},
      {"duplicate top-level key", R"({"params":{},"fields":{},"params":{}})", "duplicate field params"},
      {"duplicate param", R"({"params":{"drive":{"f32":5},"drive":{"f32":6}},"fields":{}})", "duplicate field drive"},
      {"duplicate inside a value", R"({"params":{"drive":{"f32":5,"f32":6}},"fields":{}})", "duplicate field f32"},
      {"duplicate in a skipped key", R"({"x":{"a":1,"a":2},"params":{},"fields":{}})", "duplicate field a"},
      {"null as a number", R"({"params":{"drive":{"f32":null}},"fields":{}})", "invalid type"},
      {"trailing garbage", R"({"params":{},"fields":{}} x)", "invalid JSON"},
      {"two values", R"({"params":{},"fields":{}}{})", "invalid JSON"},
      {"zero byte after the value", std::string("{\"params\":{},\"fields\":{}}\0", 26), "invalid JSON"},
      {"zero byte then more", std::string("{\"params\":{},\"fields\":{}}\0{}", 28), "invalid JSON"},
      {"array", R"([{"params":{},"fields":{}}])", "expected an object"},
      {"number", "42", "expected an object"},
      {"empty", "", "invalid JSON"},
      {"truncated", R"({"params":{"drive":{"f32":5}},"fields":{})", "invalid JSON"},
      {"unknown variant", R"({"params":{"drive":{"f64":5}},"fields":{}})", "unknown variant f64"},
      {"two types", R"({"params":{"drive":{"f32":5,"i32":5}},"fields":{}})", "expected one typed value"},
      {"bare number", R"({"params":{"drive":5},"fields":{}})", "expected one typed value"},
      {"empty typed value", R"({"params":{"drive":{}},"fields":{}})", "expected one typed value"},
      {"i32 as float token", R"({"params":{"octave":{"i32":1.0}},"fields":{}})", "invalid type"},
      {"i32 too large", R"({"params":{"note":{"i32":2147483648}},"fields":{}})", "invalid type"},
      {"f32 beyond float", R"({"params":{"split":{"f32":1e39}},"fields":{}})", "invalid type"},
      {"string as bool", R"({"params":{"bypass":{"bool":"true"}},"fields":{}})", "invalid type"},
      {"field not a string", R"({"params":{},"fields":{"editor":{"size":[1,1]}}})", "invalid type"},
      {"params not an object", R"({"params":[],"fields":{}})", "invalid type"},
      {"version not a string", R"({"version":4,"params":{},"fields":{}})", "invalid type"},
      {"comment", R"({"params":{},/* */"fields":{}})", "invalid JSON"},
      {"bad utf-8", "{\"params\":{},\"fields\":{\"\xff\":\"\"}}", "invalid JSON"},
  };
  make_unusual();
  const Snapshot before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome r = load(c.doc);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    EXPECT_FALSE(r.changed.any());
    EXPECT_EQ(snapshot(), before);
  }
}

TEST_F(StateTest, StreamsWithShortReadsAndWrites) {
  make_unusual();
  const std::string whole = save();
  for (uint64_t limit : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(limit);
    std::string bytes;
    ASSERT_EQ(save_state(writer_into(bytes, limit), params, editor), nullptr);
    EXPECT_EQ(bytes, whole);
  }
  const std::vector<uint64_t> patterns[] = {{1}, {2}, {3}, {1, 3, 2}};
  for (const auto& pattern : patterns) {
    SCOPED_TRACE(pattern.size());
    SarnetParams p;
    EditorState e;
    ASSERT_TRUE(load_state(reader_over(whole, pattern), p, e).ok());
    std::string again;
    EXPECT_EQ(save_state(writer_into(again), p, e), nullptr);
    EXPECT_EQ(again, whole);
  }
}

TEST_F(StateTest, BrokenStreamsChangeNothing) {
  const std::string doc = R"({"params":{"drive":{"f32":5}},"fields":{}})";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"length announces more than the stream holds", framed_state(doc, doc.size() + 1)},
      {"length announces far more", framed_state(doc, uint64_t{1} << 62)},
      {"length prefix cut short", framed_state(doc).substr(0, 5)},
      {"nothing at all", ""},
      {"length announces less", framed_state(doc, doc.size() - 1)},  // the document is cut: not JSON
  };
  const Snapshot before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadOutcome r = load_state(reader_over(c.bytes, {3}), params, editor);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(snapshot(), before);
  }
  // A reader that fails outright.
  EXPECT_FALSE(load_state([](void*, uint64_t) -> int64_t { return -1; }, params, editor).ok());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(StateTest, WriterThatRefusesBytesFailsTheSave) {
  for (int accepted_calls : {0, 1, 3}) {
    SCOPED_TRACE(accepted_calls);
    int calls = 0;
    const char* error = save_state(
        [&](const void*, uint64_t n) -> int64_t {
          return calls++ < accepted_calls ? static_cast<int64_t>(std::min<uint64_t>(n, 4)) : 0;
        },
        params, editor);
    EXPECT_NE(error, nullptr);
  }
}

TEST(EditorStateDocument, FormatsAndReadsTheSize) {
  EXPECT_EQ(format_editor_state({980, 872}), R"({"size":[980,872]})");
  EXPECT_EQ(parse_editor_state(R"({"size":[4294967295,0]})"), (EditorSize{4294967295u, 0}));
  EXPECT_FALSE(parse_editor_state(R"({"size":[1,2],"size":[3,4]})"));
  EXPECT_FALSE(parse_editor_state(R"({"width":1})"));
  EXPECT_FALSE(parse_editor_state(R"([1,2])"));
}

}  // namespace
