#pragma once
// VST 3 ABI: the edit controller (parameters, their texts, the editor view) and the host's
// component handler that receives edits and restart requests.
#include "common/vst3/base.h"

namespace vst3 {

class IPlugView;

struct ParameterInfo {
  static constexpr int32_t kCanAutomate = 1 << 0;
  static constexpr int32_t kIsReadOnly = 1 << 1;
  static constexpr int32_t kIsWrapAround = 1 << 2;
  static constexpr int32_t kIsList = 1 << 3;
  static constexpr int32_t kIsHidden = 1 << 4;
  static constexpr int32_t kIsProgramChange = 1 << 15;
  static constexpr int32_t kIsBypass = 1 << 16;
  ParamID id;
  String128 title;
  String128 short_title;
  String128 units;
  int32_t step_count;  // 0: continuous; n: n + 1 values
  ParamValue default_normalized_value;
  UnitID unit_id;
  int32_t flags;
};

inline constexpr UnitID kRootUnitId = 0;
inline constexpr char kEditorViewType[] = "editor";

// Flags of IComponentHandler::restart_component.
enum RestartFlags : int32_t {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
};

class IComponentHandler : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL begin_edit(ParamID id) = 0;
  virtual tresult SARNET_VST3_CALL perform_edit(ParamID id, ParamValue normalized) = 0;
  virtual tresult SARNET_VST3_CALL end_edit(ParamID id) = 0;
  virtual tresult SARNET_VST3_CALL restart_component(int32_t flags) = 0;

 protected:
  ~IComponentHandler() = default;
};
inline constexpr Uid kIComponentHandlerIid = make_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

class IEditController : public IPluginBase {
 public:
  virtual tresult SARNET_VST3_CALL set_component_state(IBStream* state) = 0;
  virtual tresult SARNET_VST3_CALL set_state(IBStream* state) = 0;
  virtual tresult SARNET_VST3_CALL get_state(IBStream* state) = 0;
  virtual int32_t SARNET_VST3_CALL get_parameter_count() = 0;
  virtual tresult SARNET_VST3_CALL get_parameter_info(int32_t index, ParameterInfo& info) = 0;
  virtual tresult SARNET_VST3_CALL get_param_string_by_value(ParamID id, ParamValue normalized, String128 text) = 0;
  virtual tresult SARNET_VST3_CALL get_param_value_by_string(ParamID id, char16* text, ParamValue& normalized) = 0;
  virtual ParamValue SARNET_VST3_CALL normalized_param_to_plain(ParamID id, ParamValue normalized) = 0;
  virtual ParamValue SARNET_VST3_CALL plain_param_to_normalized(ParamID id, ParamValue plain) = 0;
  virtual ParamValue SARNET_VST3_CALL get_param_normalized(ParamID id) = 0;
  virtual tresult SARNET_VST3_CALL set_param_normalized(ParamID id, ParamValue value) = 0;
  virtual tresult SARNET_VST3_CALL set_component_handler(IComponentHandler* handler) = 0;
  virtual IPlugView* SARNET_VST3_CALL create_view(FIDString name) = 0;

 protected:
  ~IEditController() = default;
};
inline constexpr Uid kIEditControllerIid = make_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// Asked for by hosts that pair a processor with a separate controller; listed for the tests.
inline constexpr Uid kIConnectionPointIid = make_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

}  // namespace vst3
