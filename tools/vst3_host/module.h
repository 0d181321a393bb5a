#pragma once
// A loaded VST 3 module and one instance of its class, as a host uses them: the file opened by
// the system's loader, the entry called (ModuleEntry on Linux, InitDll on Windows), the
// factory's component created, initialized and set up; processing blocks of host buffers.
#include <cstdint>
#include <string>
#include <vector>

#include "common/vst3/vst3.h"
#include "vst3_host/host_objects.h"

namespace tools::vst3_host {

class Module {
 public:
  // path: the module file (…/Contents/x86_64-linux/Sarnet.so or …/x86_64-win/Sarnet.vst3).
  explicit Module(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  bool ok() const { return factory_ != nullptr; }
  const std::string& error() const { return error_; }
  vst3::IPluginFactory* factory() const { return factory_; }
  // The factory's IPluginFactory3, or null.
  vst3::IPluginFactory3* factory3() const;
  // The first class's id.
  vst3::Uid class_id() const;

 private:
  void* handle_ = nullptr;
  vst3::IPluginFactory* factory_ = nullptr;
  bool entered_ = false;
  std::string error_;
};

// The buffers of one block: main in and out with `channels` channels, the sidechain alike.
class Block {
 public:
  Block(uint32_t channels, uint32_t frames);
  std::vector<float>& in(uint32_t c) { return in_[c]; }
  std::vector<float>& out(uint32_t c) { return out_[c]; }
  std::vector<float>& side(uint32_t c) { return side_[c]; }
  uint32_t frames() const { return frames_; }
  // The record for process; stays valid while the block lives and is not moved.
  vst3::ProcessData& data(vst3::IParameterChanges* params, vst3::IEventList* events);
  vst3::AudioBusBuffers& output() { return buses_out_[0]; }
  vst3::AudioBusBuffers& input(uint32_t bus) { return buses_in_[bus]; }

 private:
  uint32_t frames_;
  std::vector<std::vector<float>> in_, side_, out_;
  std::vector<float*> in_ptrs_, side_ptrs_, out_ptrs_;
  vst3::AudioBusBuffers buses_in_[2]{};
  vst3::AudioBusBuffers buses_out_[1]{};
  vst3::ProcessData data_{};
};

class Instance {
 public:
  Instance(const Module& module, vst3::FUnknown* context = nullptr);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool ok() const { return component != nullptr && processor != nullptr && controller != nullptr; }
  // Arrangements for the layout, setup_processing, set_active and set_processing.
  bool start(double sample_rate, int32_t max_block, bool mono = false);
  void stop();
  vst3::tresult process(Block& b, vst3::IParameterChanges* params = nullptr, vst3::IEventList* events = nullptr);
  std::vector<uint8_t> save();
  bool load(const std::vector<uint8_t>& bytes, int32_t max_chunk = INT32_MAX);

  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  ComponentHandler handler;

 private:
  bool started_ = false;
};

}  // namespace tools::vst3_host
