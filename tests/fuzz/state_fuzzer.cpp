// libFuzzer target for the saved-state reader: any bytes as the document, read through a host
// stream that hands them out a few at a time. A refused document must leave every parameter
// and the editor size exactly as they were; an accepted one must leave a state that saves,
// loads into a fresh instance and saves again to the same bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sarnet/state/state_stream.h"

using namespace sarnet;

namespace {

struct Snapshot {
  std::array<uint32_t, kParamCount> bits{};
  EditorSize size;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const SarnetParams& p, const EditorState& e) {
  Snapshot s;
  for (uint32_t i = 0; i < kParamCount; ++i) s.bits[i] = std::bit_cast<uint32_t>(p.base_plain(i));
  s.size = e.size();
  return s;
}

void fail(const char* what) {
  std::fprintf(stderr, "state fuzzer: %s\n", what);
  std::abort();
}

// A stream over `bytes` that gives 1..7 bytes per call, varying with the call count.
StateReader reader_over(const std::string& bytes) {
  return [&bytes, pos = size_t{0}, call = uint64_t{0}](void* dst, uint64_t n) mutable -> int64_t {
    const uint64_t take = std::min({n, 1 + (call++ * 5) % 7, uint64_t{bytes.size() - pos}});
    std::memcpy(dst, bytes.data() + pos, take);
    pos += take;
    return static_cast<int64_t>(take);
  };
}

std::string saved(const SarnetParams& p, const EditorState& e) {
  std::string out;
  const char* error = save_state(
      [&out](const void* src, uint64_t n) -> int64_t {
        out.append(static_cast<const char*>(src), n);
        return static_cast<int64_t>(n);
      },
      p, e);
  if (error) fail(error);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(8, '\0');
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(size) >> (8 * i));
  bytes.append(reinterpret_cast<const char*>(data), size);

  // Start away from the defaults so that "unchanged" is a real claim.
  SarnetParams params;
  for (uint32_t i = 0; i < kParamCount; ++i) params.set_normalized(i, 0.37f);
  params.set_plain(kSplit, 500.0f);
  EditorState editor;
  editor.set_size({1111, 999});
  const Snapshot before = snapshot(params, editor);

  const LoadOutcome r = load_state(reader_over(bytes), params, editor);
  const Snapshot after = snapshot(params, editor);
  if (!r.ok()) {
    if (after != before) fail("a refused document changed the instance");
    return 0;
  }
  if (r.changed.params != (after.bits != before.bits) || r.changed.editor_size != (after.size != before.size))
    fail("the changed flags are wrong");

  const std::string first = saved(params, editor);
  SarnetParams fresh;
  EditorState fresh_editor;
  if (!load_state(reader_over(first), fresh, fresh_editor).ok()) fail("a saved state does not load");
  if (snapshot(fresh, fresh_editor) != after) fail("a saved state loads to other values");
  if (saved(fresh, fresh_editor) != first) fail("save, load, save gives other bytes");
  return 0;
}
