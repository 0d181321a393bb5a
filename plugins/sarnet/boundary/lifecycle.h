#pragma once
// What every format's boundary does the same way around the plug-in core: the module's start
// and end (the diagnostic log), an engine build for a new rate or loaded values, and the saved
// document through the host's stream, each failure written to the log once here.
#include <cstdint>

#include "sarnet/layout.h"
#include "sarnet/sarnet_plugin.h"
#include "sarnet/state/state_stream.h"

namespace sarnet {

// Sets up the diagnostic log once; module_path names the module file (null: asked of the system).
void module_start(const char* module_path) noexcept;
void module_finish() noexcept;

// SarnetPlugin::initialize, with a refusal logged as "<why> at <rate> Hz refused: ...".
// Throws only std::bad_alloc.
SarnetPlugin::InitResult rebuild_engine(SarnetPlugin& plugin, Layout layout, double sample_rate, bool reset_after,
                                        const char* why);

// Writes the document; false (logged) on failure.
bool save_document(const StateWriter& write, const SarnetParams& params, const EditorState& editor);
// Reads, parses and only then applies; a refusal and an editor size held to its range are
// logged.
LoadOutcome load_document(const StateReader& read, SarnetParams& params, EditorState& editor);

}  // namespace sarnet
