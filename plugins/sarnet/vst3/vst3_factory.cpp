#include "sarnet/vst3/vst3_factory.h"

#include <cstring>

#include "sarnet/state/version.h"
#include "sarnet/vst3/vst3_plugin.h"
#include "sarnet/vst3/vst3_text.h"

namespace sarnet {
namespace {

using namespace vst3;

constexpr char kName[] = "Sarnet";
constexpr char kVendor[] = "Wendmark";

class Factory final : public IPluginFactory3 {
 public:
  tresult SARNET_VST3_CALL query_interface(const TUID iid, void** obj) noexcept override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!same_uid(iid, kFUnknownIid) && !same_uid(iid, kIPluginFactoryIid) && !same_uid(iid, kIPluginFactory2Iid) &&
        !same_uid(iid, kIPluginFactory3Iid)) {
      return kNoInterface;
    }
    *obj = static_cast<IPluginFactory3*>(this);
    return kResultOk;
  }
  // The factory is a static object: references do not own it.
  uint32_t SARNET_VST3_CALL add_ref() noexcept override { return 1; }
  uint32_t SARNET_VST3_CALL release() noexcept override { return 1; }

  tresult SARNET_VST3_CALL get_factory_info(PFactoryInfo* info) noexcept override {
    if (info == nullptr) return kInvalidArgument;
    *info = PFactoryInfo{};
    vst3_text::copy(kVendor, info->vendor, sizeof info->vendor);
    info->flags = PFactoryInfo::kUnicode;
    return kResultOk;
  }
  int32_t SARNET_VST3_CALL count_classes() noexcept override { return 1; }

  tresult SARNET_VST3_CALL get_class_info(int32_t index, PClassInfo* info) noexcept override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfo{};
    std::memcpy(info->cid, kVst3ClassId.data(), sizeof info->cid);
    info->cardinality = kManyInstances;
    vst3_text::copy(kAudioEffectCategory, info->category, sizeof info->category);
    vst3_text::copy(kName, info->name, sizeof info->name);
    return kResultOk;
  }

  tresult SARNET_VST3_CALL create_instance(FIDString cid, FIDString iid, void** obj) noexcept override {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    if (!same_uid(cid, kVst3ClassId)) return kNoInterface;
    Vst3Plugin* plugin = Vst3Plugin::create();
    if (plugin == nullptr) return kOutOfMemory;
    const tresult r = plugin->query_interface(iid, obj);
    plugin->release();  // the caller's reference is the one query_interface added
    return r;
  }

  tresult SARNET_VST3_CALL get_class_info2(int32_t index, PClassInfo2* info) noexcept override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfo2{};
    std::memcpy(info->cid, kVst3ClassId.data(), sizeof info->cid);
    info->cardinality = kManyInstances;
    vst3_text::copy(kAudioEffectCategory, info->category, sizeof info->category);
    vst3_text::copy(kName, info->name, sizeof info->name);
    info->class_flags = 0;
    vst3_text::copy(kVst3SubCategories, info->sub_categories, sizeof info->sub_categories);
    vst3_text::copy(kVendor, info->vendor, sizeof info->vendor);
    vst3_text::copy(kVersion, info->version, sizeof info->version);
    vst3_text::copy(kVst3SdkVersion, info->sdk_version, sizeof info->sdk_version);
    return kResultOk;
  }

  tresult SARNET_VST3_CALL get_class_info_unicode(int32_t index, PClassInfoW* info) noexcept override {
    if (info == nullptr || index != 0) return kInvalidArgument;
    *info = PClassInfoW{};
    std::memcpy(info->cid, kVst3ClassId.data(), sizeof info->cid);
    info->cardinality = kManyInstances;
    vst3_text::copy(kAudioEffectCategory, info->category, sizeof info->category);
    vst3_text::to_utf16(kName, info->name, 64);
    info->class_flags = 0;
    vst3_text::copy(kVst3SubCategories, info->sub_categories, sizeof info->sub_categories);
    vst3_text::to_utf16(kVendor, info->vendor, 64);
    vst3_text::to_utf16(kVersion, info->version, 64);
    vst3_text::to_utf16(kVst3SdkVersion, info->sdk_version, 64);
    return kResultOk;
  }

  tresult SARNET_VST3_CALL set_host_context(FUnknown*) noexcept override { return kResultOk; }
};

Factory factory;

}  // namespace

IPluginFactory3* vst3_factory() noexcept { return &factory; }

}  // namespace sarnet
