#include "vst3_host/module.h"

#include "clap_host/loader.h"

namespace tools::vst3_host {

using namespace vst3;

Module::Module(const std::string& path) {
  handle_ = clap_host::loader::open(path, error_);
  if (handle_ == nullptr) return;
#if defined(_WIN32)
  using Enter = bool (*)();
  auto* enter = reinterpret_cast<Enter>(clap_host::loader::symbol(handle_, "InitDll"));
  entered_ = enter != nullptr && enter();
#else
  using Enter = bool (*)(void*);
  auto* enter = reinterpret_cast<Enter>(clap_host::loader::symbol(handle_, "ModuleEntry"));
  entered_ = enter != nullptr && enter(handle_);
#endif
  if (!entered_) {
    error_ = "the module's entry failed or is missing";
    return;
  }
  using GetFactory = IPluginFactory* (*)();
  auto* get = reinterpret_cast<GetFactory>(clap_host::loader::symbol(handle_, "GetPluginFactory"));
  factory_ = get != nullptr ? get() : nullptr;
  if (factory_ == nullptr) error_ = "the module gives no factory";
}

Module::~Module() {
  if (factory_ != nullptr) factory_->release();
  if (entered_) {
#if defined(_WIN32)
    auto* leave = reinterpret_cast<bool (*)()>(clap_host::loader::symbol(handle_, "ExitDll"));
#else
    auto* leave = reinterpret_cast<bool (*)()>(clap_host::loader::symbol(handle_, "ModuleExit"));
#endif
    if (leave != nullptr) leave();
  }
  if (handle_ != nullptr) clap_host::loader::close(handle_);
}

IPluginFactory3* Module::factory3() const {
  void* f = nullptr;
  if (factory_ == nullptr || factory_->query_interface(kIPluginFactory3Iid.data(), &f) != kResultOk) return nullptr;
  return static_cast<IPluginFactory3*>(f);
}

Uid Module::class_id() const {
  Uid id{};
  PClassInfo info{};
  if (factory_ != nullptr && factory_->get_class_info(0, &info) == kResultOk) {
    for (size_t i = 0; i < id.size(); ++i) id[i] = info.cid[i];
  }
  return id;
}

Block::Block(uint32_t channels, uint32_t frames)
    : frames_(frames),
      in_(channels, std::vector<float>(frames)),
      side_(channels, std::vector<float>(frames)),
      out_(channels, std::vector<float>(frames)) {
  for (uint32_t c = 0; c < channels; ++c) {
    in_ptrs_.push_back(in_[c].data());
    side_ptrs_.push_back(side_[c].data());
    out_ptrs_.push_back(out_[c].data());
  }
  buses_in_[0].num_channels = static_cast<int32_t>(channels);
  buses_in_[0].channel_buffers32 = in_ptrs_.data();
  buses_in_[1].num_channels = static_cast<int32_t>(channels);
  buses_in_[1].channel_buffers32 = side_ptrs_.data();
  buses_out_[0].num_channels = static_cast<int32_t>(channels);
  buses_out_[0].channel_buffers32 = out_ptrs_.data();
}

ProcessData& Block::data(IParameterChanges* params, IEventList* events) {
  data_ = ProcessData{};
  data_.process_mode = kRealtime;
  data_.symbolic_sample_size = kSample32;
  data_.num_samples = static_cast<int32_t>(frames_);
  data_.num_inputs = 2;
  data_.num_outputs = 1;
  data_.inputs = buses_in_;
  data_.outputs = buses_out_;
  data_.input_parameter_changes = params;
  data_.input_events = events;
  return data_;
}

Instance::Instance(const Module& module, FUnknown* context) {
  if (!module.ok()) return;
  void* obj = nullptr;
  const Uid cid = module.class_id();
  if (module.factory()->create_instance(cid.data(), kIComponentIid.data(), &obj) != kResultOk) return;
  component = static_cast<IComponent*>(obj);
  if (component->initialize(context) != kResultOk) return;
  if (component->query_interface(kIAudioProcessorIid.data(), &obj) == kResultOk) {
    processor = static_cast<IAudioProcessor*>(obj);
  }
  if (component->query_interface(kIEditControllerIid.data(), &obj) == kResultOk) {
    controller = static_cast<IEditController*>(obj);
    controller->set_component_handler(&handler);
  }
}

Instance::~Instance() {
  stop();
  if (controller != nullptr) controller->release();
  if (processor != nullptr) processor->release();
  if (component != nullptr) {
    component->terminate();
    component->release();
  }
}

bool Instance::start(double sample_rate, int32_t max_block, bool mono) {
  SpeakerArrangement a = mono ? speaker::kMono : speaker::kStereo;
  SpeakerArrangement ins[2] = {a, a};
  SpeakerArrangement outs[1] = {a};
  if (processor->set_bus_arrangements(ins, 2, outs, 1) != kResultTrue) return false;
  ProcessSetup setup{kRealtime, kSample32, max_block, sample_rate};
  if (processor->setup_processing(setup) != kResultOk) return false;
  if (component->set_active(1) != kResultOk) return false;
  processor->set_processing(1);
  started_ = true;
  return true;
}

void Instance::stop() {
  if (!started_) return;
  processor->set_processing(0);
  component->set_active(0);
  started_ = false;
}

tresult Instance::process(Block& b, IParameterChanges* params, IEventList* events) {
  return processor->process(b.data(params, events));
}

std::vector<uint8_t> Instance::save() {
  MemoryStream s;
  if (component->get_state(&s) != kResultOk) return {};
  return s.bytes;
}

bool Instance::load(const std::vector<uint8_t>& bytes, int32_t max_chunk) {
  MemoryStream s(bytes, max_chunk);
  return component->set_state(&s) == kResultOk;
}

}  // namespace tools::vst3_host
