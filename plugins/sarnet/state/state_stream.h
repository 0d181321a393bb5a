#pragma once
// The saved state's framing on the host's streams: an unsigned 64-bit little-endian byte
// count, then the document (state.h). Streams may take or give fewer bytes than asked; short
// reads and writes are repeated. Saving and loading compose the framing with the document:
// loading reads, parses and only then applies, so a refused state changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sarnet/state/state.h"

namespace sarnet {

// The host's streams, as small callables: each returns the bytes taken or given (which may be
// fewer than asked), or zero or less on failure or end of stream.
using StateWriter = std::function<int64_t(const void* data, uint64_t size)>;
using StateReader = std::function<int64_t(void* data, uint64_t size)>;

// Writes the length prefix and the document, repeating short writes. nullptr on success, else
// the error text.
const char* write_state_stream(const StateWriter& write, std::string_view document) noexcept;
// Reads the length prefix and exactly that many bytes, repeating short reads.
struct ReadState {
  std::optional<std::string> document;
  const char* error = nullptr;
};
ReadState read_state_stream(const StateReader& read) noexcept;

// Builds and writes the document. nullptr on success, else "Could not format as JSON" or
// the stream's error text.
const char* save_state(const StateWriter& write, const SarnetParams& params, const EditorState& editor) noexcept;

struct LoadOutcome {
  std::string error;  // empty when the document was read and applied
  StateChanges changed;
  bool ok() const noexcept { return error.empty(); }
};
// Reads, parses and, only when all of that succeeded, applies.
LoadOutcome load_state(const StateReader& read, SarnetParams& params, EditorState& editor) noexcept;

}  // namespace sarnet
