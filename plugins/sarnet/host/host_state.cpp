// "clap.state": the saved document (state.h) through the host's streams, and what a load does
// to a running instance: apply the values, rebuild and reset the engine, report a changed
// latency, have the host read the parameters again and, with the editor open, resize it.
#include "sarnet/boundary/lifecycle.h"
#include "sarnet/boundary/guarded.h"
#include "sarnet/host/host_boundary.h"

namespace sarnet {

const clap_plugin_state_t& HostBoundary::state_extension() noexcept {
  static constexpr clap_plugin_state_t kState{
      [](const clap_plugin_t* p, const clap_ostream_t* out) noexcept {
        const HostBoundary* self = from(p);
        return self != nullptr && out != nullptr && out->write != nullptr &&
               guarded(false, [&] { return self->save_to(*out); });
      },
      [](const clap_plugin_t* p, const clap_istream_t* in) noexcept {
        HostBoundary* self = from(p);
        return self != nullptr && in != nullptr && in->read != nullptr &&
               guarded(false, [&] { return self->load_from(*in); });
      },
  };
  return kState;
}

bool HostBoundary::save_to(const clap_ostream_t& out) const {
  check_main_thread("state save");
  return save_document([&out](const void* data, uint64_t size) { return out.write(&out, data, size); }, *params_,
                       *editor_);
}

bool HostBoundary::load_from(const clap_istream_t& in) {
  check_main_thread("state load");
  // Read, parse and only then apply: a refused state changes nothing.
  const LoadOutcome loaded =
      load_document([&in](void* data, uint64_t size) { return in.read(&in, data, size); }, *params_, *editor_);
  if (!loaded.ok()) return false;

  // Activated before: a fresh engine for the loaded values, exactly as after an activation.
  // When it refuses them the values stay loaded and the previous engine keeps running.
  const bool rebuilt = sample_rate_ <= 0.0 || rebuild_engine(sample_rate_, true, "state load");

  if (loaded.changed.params && host_ext_.params != nullptr && host_ext_.params->rescan != nullptr)
    host_ext_.params->rescan(host_, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
  if (editor_->is_open() && host_ext_.gui != nullptr && host_ext_.gui->request_resize != nullptr) {
    const EditorSize px = editor_->pixel_size();
    host_ext_.gui->request_resize(host_, px.width, px.height);
  }
  return rebuilt;
}

}  // namespace sarnet
