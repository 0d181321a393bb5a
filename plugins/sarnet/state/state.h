#pragma once
// The plug-in's saved state, as hosts keep it in projects: an unsigned 64-bit little-endian
// byte count, then that many bytes of UTF-8 JSON:
//   {"version":"0.4.0","params":{"bends":{"bool":false},...},"fields":{"editor":"{...}"}}
// "params" holds every parameter's base value by string id as a typed value object, "fields"
// the persisted non-parameter fields, each as a string holding its own JSON text.
//
// Reading never half-applies: the text is parsed whole into a StateDocument, and only a valid
// document is applied. Unknown parameter ids and field names, a value of the wrong type for
// its parameter, an unknown choice id and an unreadable "editor" field are skipped; anything
// malformed refuses the whole document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sarnet/link/editor_state.h"
#include "sarnet/params.h"
#include "sarnet/state/version.h"

namespace sarnet {

inline constexpr std::string_view kStateVersion = kVersion;

// {"f32": number}, {"i32": integer}, {"bool": true/false} or {"string": "..."}.
using StateValue = std::variant<float, int32_t, bool, std::string>;

struct StateDocument {
  std::string version;  // empty when the document has none
  std::vector<std::pair<std::string, StateValue>> params;
  std::vector<std::pair<std::string, std::string>> fields;  // name -> the field's JSON text
};

// A document, or why the text was refused.
struct ParsedState {
  std::optional<StateDocument> document;
  std::string error;
};

// The document for the current base values (no host modulation) and the editor size. A
// parameter whose value is not finite is left out: it has no JSON number, and a null would
// make the whole state unloadable; on loading it keeps its value.
StateDocument capture_state(const SarnetParams& params, const EditorState& editor);

// The exact saved text: keys "version", "params", "fields" in that order, members sorted by
// key, no white space, float32 numbers in their shortest round-trip form with whole numbers
// keeping a decimal point (-42.0). Throws only std::bad_alloc.
std::string format_state(const StateDocument& doc);

// Strict reading: one JSON object and nothing after it but white space; "params" and
// "fields" required; no key twice in any object; typed values of the right JSON type (null
// is not a number); every field a string.
ParsedState parse_state(std::string_view text);

// The "editor" field: {"size":[width,height]} with two unsigned 32-bit integers; other
// members are skipped, a malformed text gives nothing. The size is returned as stored;
// applying it holds it to the range the editor is drawn at.
std::string format_editor_state(EditorSize size);
std::optional<EditorSize> parse_editor_state(std::string_view text);

// What applying a document changed.
struct StateChanges {
  bool params = false;       // some parameter's base value (the host must rescan)
  bool editor_size = false;  // the editor window's logical size
  // A stored editor size outside the range the editor is drawn at, as stored: it loaded held
  // to that range.
  std::optional<EditorSize> editor_size_held_from;
  bool any() const noexcept { return params || editor_size; }
};

// Applies a parsed document: parameters by kind and value type, the "editor" field when it
// reads.
StateChanges apply_state(const StateDocument& doc, SarnetParams& params, EditorState& editor) noexcept;

}  // namespace sarnet
