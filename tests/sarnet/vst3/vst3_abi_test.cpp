// The project's VST 3 declarations against the published ABI on 64-bit targets: struct sizes
// and field offsets, each interface function's vtable slot, identifier bytes in both systems'
// orders and the result codes. A wrong field, a swapped function or a byte order mix-up shows
// up here before any host sees it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "common/vst3/vst3.h"
#include "support/layout_checks.h"

static_assert(sizeof(void*) == 8, "the layout table is for 64-bit targets");

using namespace vst3;

CHECK_LAYOUT(PFactoryInfo, 452);
CHECK_AT(PFactoryInfo, url, 64);
CHECK_AT(PFactoryInfo, email, 320);
CHECK_AT(PFactoryInfo, flags, 448);
CHECK_LAYOUT(PClassInfo, 116);
CHECK_AT(PClassInfo, cardinality, 16);
CHECK_AT(PClassInfo, category, 20);
CHECK_AT(PClassInfo, name, 52);
CHECK_LAYOUT(PClassInfo2, 440);
CHECK_AT(PClassInfo2, class_flags, 116);
CHECK_AT(PClassInfo2, sub_categories, 120);
CHECK_AT(PClassInfo2, vendor, 248);
CHECK_AT(PClassInfo2, version, 312);
CHECK_AT(PClassInfo2, sdk_version, 376);
CHECK_LAYOUT(PClassInfoW, 696);
CHECK_AT(PClassInfoW, name, 52);
CHECK_AT(PClassInfoW, class_flags, 180);
CHECK_AT(PClassInfoW, sub_categories, 184);
CHECK_AT(PClassInfoW, vendor, 312);
CHECK_AT(PClassInfoW, version, 440);
CHECK_AT(PClassInfoW, sdk_version, 568);

CHECK_LAYOUT(BusInfo, 276);
CHECK_AT(BusInfo, channel_count, 8);
CHECK_AT(BusInfo, name, 12);
CHECK_AT(BusInfo, bus_type, 268);
CHECK_AT(BusInfo, flags, 272);
CHECK_LAYOUT(RoutingInfo, 12);
CHECK_LAYOUT(ProcessSetup, 24);
CHECK_AT(ProcessSetup, max_samples_per_block, 8);
CHECK_AT(ProcessSetup, sample_rate, 16);
CHECK_LAYOUT(AudioBusBuffers, 24);
CHECK_AT(AudioBusBuffers, silence_flags, 8);
CHECK_AT(AudioBusBuffers, channel_buffers32, 16);
CHECK_LAYOUT(ProcessData, 80);
CHECK_AT(ProcessData, num_samples, 8);
CHECK_AT(ProcessData, num_outputs, 16);
CHECK_AT(ProcessData, inputs, 24);
CHECK_AT(ProcessData, outputs, 32);
CHECK_AT(ProcessData, input_parameter_changes, 40);
CHECK_AT(ProcessData, output_parameter_changes, 48);
CHECK_AT(ProcessData, input_events, 56);
CHECK_AT(ProcessData, output_events, 64);
CHECK_AT(ProcessData, process_context, 72);

CHECK_LAYOUT(NoteOnEvent, 20);
CHECK_AT(NoteOnEvent, pitch, 2);
CHECK_AT(NoteOnEvent, velocity, 8);
CHECK_AT(NoteOnEvent, note_id, 16);
CHECK_LAYOUT(NoteOffEvent, 16);
CHECK_AT(NoteOffEvent, velocity, 4);
CHECK_AT(NoteOffEvent, tuning, 12);
CHECK_LAYOUT(DataEvent, 16);
CHECK_LAYOUT(NoteExpressionTextEvent, 24);
CHECK_LAYOUT(Event, 48);
CHECK_AT(Event, sample_offset, 4);
CHECK_AT(Event, ppq_position, 8);
CHECK_AT(Event, flags, 16);
CHECK_AT(Event, type, 18);
CHECK_AT(Event, note_on, 24);

CHECK_LAYOUT(ParameterInfo, 792);
CHECK_AT(ParameterInfo, title, 4);
CHECK_AT(ParameterInfo, short_title, 260);
CHECK_AT(ParameterInfo, units, 516);
CHECK_AT(ParameterInfo, step_count, 772);
CHECK_AT(ParameterInfo, default_normalized_value, 776);
CHECK_AT(ParameterInfo, unit_id, 784);
CHECK_AT(ParameterInfo, flags, 788);
CHECK_LAYOUT(ViewRect, 16);
CHECK_LAYOUT(String128, 256);

namespace {

// The vtable slot of a virtual member function, read from its pointer-to-member form in the
// Itanium C++ ABI (GCC, Clang and mingw-w64): the slot's byte offset plus one.
template <class F>
size_t slot_of(F member) {
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t));
  uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  return (raw - 1) / sizeof(void*);
}

TEST(Vst3Abi, EveryFunctionSitsInItsPublishedSlot) {
  struct Slot {
    const char* name;
    size_t actual;
    size_t expected;
  };
  const Slot table[] = {
      {"FUnknown::queryInterface", slot_of(&FUnknown::query_interface), 0},
      {"FUnknown::release", slot_of(&FUnknown::release), 2},
      {"IPluginBase::initialize", slot_of(&IPluginBase::initialize), 3},
      {"IPluginBase::terminate", slot_of(&IPluginBase::terminate), 4},
      {"IPluginFactory::getFactoryInfo", slot_of(&IPluginFactory::get_factory_info), 3},
      {"IPluginFactory::createInstance", slot_of(&IPluginFactory::create_instance), 6},
      {"IPluginFactory2::getClassInfo2", slot_of(&IPluginFactory2::get_class_info2), 7},
      {"IPluginFactory3::getClassInfoUnicode", slot_of(&IPluginFactory3::get_class_info_unicode), 8},
      {"IPluginFactory3::setHostContext", slot_of(&IPluginFactory3::set_host_context), 9},
      {"IBStream::read", slot_of(&IBStream::read), 3},
      {"IBStream::tell", slot_of(&IBStream::tell), 6},
      {"IComponent::getControllerClassId", slot_of(&IComponent::get_controller_class_id), 5},
      {"IComponent::getBusCount", slot_of(&IComponent::get_bus_count), 7},
      {"IComponent::activateBus", slot_of(&IComponent::activate_bus), 10},
      {"IComponent::setActive", slot_of(&IComponent::set_active), 11},
      {"IComponent::setState", slot_of(&IComponent::set_state), 12},
      {"IComponent::getState", slot_of(&IComponent::get_state), 13},
      {"IAudioProcessor::setBusArrangements", slot_of(&IAudioProcessor::set_bus_arrangements), 3},
      {"IAudioProcessor::getLatencySamples", slot_of(&IAudioProcessor::get_latency_samples), 6},
      {"IAudioProcessor::setupProcessing", slot_of(&IAudioProcessor::setup_processing), 7},
      {"IAudioProcessor::process", slot_of(&IAudioProcessor::process), 9},
      {"IAudioProcessor::getTailSamples", slot_of(&IAudioProcessor::get_tail_samples), 10},
      {"IParamValueQueue::getPoint", slot_of(&IParamValueQueue::get_point), 5},
      {"IParameterChanges::getParameterData", slot_of(&IParameterChanges::get_parameter_data), 4},
      {"IEventList::getEvent", slot_of(&IEventList::get_event), 4},
      {"IEditController::setComponentState", slot_of(&IEditController::set_component_state), 5},
      {"IEditController::getParameterInfo", slot_of(&IEditController::get_parameter_info), 9},
      {"IEditController::getParamValueByString", slot_of(&IEditController::get_param_value_by_string), 11},
      {"IEditController::setParamNormalized", slot_of(&IEditController::set_param_normalized), 15},
      {"IEditController::createView", slot_of(&IEditController::create_view), 17},
      {"IComponentHandler::performEdit", slot_of(&IComponentHandler::perform_edit), 4},
      {"IComponentHandler::restartComponent", slot_of(&IComponentHandler::restart_component), 6},
      {"IPlugView::attached", slot_of(&IPlugView::attached), 4},
      {"IPlugView::getSize", slot_of(&IPlugView::get_size), 9},
      {"IPlugView::setFrame", slot_of(&IPlugView::set_frame), 12},
      {"IPlugView::checkSizeConstraint", slot_of(&IPlugView::check_size_constraint), 14},
      {"IPlugFrame::resizeView", slot_of(&IPlugFrame::resize_view), 3},
      {"IPlugViewContentScaleSupport::setContentScaleFactor",
       slot_of(&IPlugViewContentScaleSupport::set_content_scale_factor), 3},
      {"IRunLoop::registerTimer", slot_of(&IRunLoop::register_timer), 5},
      {"IRunLoop::unregisterTimer", slot_of(&IRunLoop::unregister_timer), 6},
      {"IEventHandler::onFDIsSet", slot_of(&IEventHandler::on_fd_is_set), 3},
      {"ITimerHandler::onTimer", slot_of(&ITimerHandler::on_timer), 3},
  };
  for (const Slot& s : table) EXPECT_EQ(s.actual, s.expected) << s.name;
}

std::string hex(const Uid& u) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (char c : u) {
    const auto b = static_cast<unsigned char>(c);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Identifiers as bytes in memory: on Windows the COM GUID layout, elsewhere the four numbers
// big-endian one after the other. The expected strings are the bytes as a host reads them.
TEST(Vst3Abi, IdentifierBytesFollowEachSystemsOrder) {
  struct Case {
    uint32_t a, b, c, d;
    const char* com;
    const char* big_endian;
  };
  const Case cases[] = {
      {0x00000000, 0x00000000, 0xC0000000, 0x00000046, "0000000000000000C000000000000046",
       "0000000000000000C000000000000046"},
      {0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802, "31FF31E8D5F20143928EBBEE25697802",
       "E831FF31F2D54301928EBBEE25697802"},
      {0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29, "0725C35B60D0EA49A6151B522B755B29",
       "5BC32507D06049EAA6151B522B755B29"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(make_uid(UidOrder::Com, c.a, c.b, c.c, c.d)), c.com);
    EXPECT_EQ(hex(make_uid(UidOrder::BigEndian, c.a, c.b, c.c, c.d)), c.big_endian);
  }
#if defined(_WIN32)
  EXPECT_EQ(hex(kIComponentIid), "31FF31E8D5F20143928EBBEE25697802");
  EXPECT_EQ(hex(kFUnknownIid), "0000000000000000C000000000000046");
#else
  EXPECT_EQ(hex(kIComponentIid), "E831FF31F2D54301928EBBEE25697802");
  EXPECT_EQ(hex(kFUnknownIid), "0000000000000000C000000000000046");
#endif
}

// Each interface identifier as the standard publishes it, in this system's byte order.
TEST(Vst3Abi, InterfaceIdentifiersAreThePublishedOnes) {
  struct Case {
    const char* name;
    Uid actual;
    uint32_t a, b, c, d;
  };
  const Case cases[] = {
      {"IPluginBase", kIPluginBaseIid, 0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625},
      {"IPluginFactory", kIPluginFactoryIid, 0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F},
      {"IPluginFactory2", kIPluginFactory2Iid, 0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB},
      {"IPluginFactory3", kIPluginFactory3Iid, 0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931},
      {"IBStream", kIBStreamIid, 0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B},
      {"IComponent", kIComponentIid, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802},
      {"IAudioProcessor", kIAudioProcessorIid, 0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D},
      {"IEditController", kIEditControllerIid, 0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E},
      {"IComponentHandler", kIComponentHandlerIid, 0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6},
      {"IParamValueQueue", kIParamValueQueueIid, 0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA},
      {"IParameterChanges", kIParameterChangesIid, 0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D},
      {"IEventList", kIEventListIid, 0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44},
      {"IPlugView", kIPlugViewIid, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29},
      {"IPlugFrame", kIPlugFrameIid, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3},
      {"IPlugViewContentScaleSupport", kIPlugViewContentScaleSupportIid, 0x65ED9690, 0x8AC44525, 0x8AADEF7A,
       0x72EA703F},
      {"IRunLoop", kIRunLoopIid, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389},
      {"IEventHandler", kIEventHandlerIid, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983},
      {"ITimerHandler", kITimerHandlerIid, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9},
      {"IProcessContextRequirements", kIProcessContextRequirementsIid, 0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.actual), hex(make_uid(kSystemUidOrder, c.a, c.b, c.c, c.d))) << c.name;
}

TEST(Vst3Abi, ResultCodesAreTheSystemsOwn) {
#if defined(_WIN32)
  EXPECT_EQ(static_cast<uint32_t>(kNoInterface), 0x80004002u);
  EXPECT_EQ(static_cast<uint32_t>(kInvalidArgument), 0x80070057u);
  EXPECT_EQ(static_cast<uint32_t>(kNotImplemented), 0x80004001u);
  EXPECT_EQ(static_cast<uint32_t>(kInternalError), 0x80004005u);
#else
  EXPECT_EQ(kNoInterface, -1);
  EXPECT_EQ(kInvalidArgument, 2);
  EXPECT_EQ(kNotImplemented, 3);
  EXPECT_EQ(kInternalError, 4);
#endif
  EXPECT_EQ(kResultOk, 0);
  EXPECT_EQ(kResultTrue, 0);
  EXPECT_EQ(kResultFalse, 1);
  EXPECT_EQ(speaker::kMono, uint64_t{1} << 19);
  EXPECT_EQ(speaker::kStereo, 3u);
  EXPECT_EQ(ParameterInfo::kIsBypass, 1 << 16);
  EXPECT_EQ(kLatencyChanged, 8);
  EXPECT_EQ(kInfiniteTail, 0xFFFFFFFFu);
}

}  // namespace
