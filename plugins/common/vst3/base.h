#pragma once
// The project's own declarations of the VST 3 ABI, written from the published interface
// documentation: the scalar types, the 16-byte interface and class identifiers, result codes,
// the reference-counted base interface and the module's factory. Interfaces are C++ classes
// with pure virtual functions only; their order is the vtable order hosts call through, and
// no class here has data members or a destructor slot.
#include <array>
#include <cstddef>
#include <cstdint>

// The published calling convention: __stdcall on 32-bit Windows, the default everywhere else
// (x64 Windows and Linux have one convention).
#if defined(_WIN32) && !defined(_WIN64)
#define SARNET_VST3_CALL __stdcall
#else
#define SARNET_VST3_CALL
#endif

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using String128 = char16[128];
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using SampleRate = double;
using TSamples = int64_t;
using TQuarterNotes = double;
using FIDString = const char*;

// A 16-byte identifier. The standard writes every identifier as four 32-bit numbers; how they
// turn into bytes depends on the system: Windows uses the COM GUID layout (the first number
// little-endian, the second's two halves swapped and each little-endian, the last two
// big-endian), every other system lays all four out big-endian.
using TUID = char[16];
using Uid = std::array<char, 16>;

enum class UidOrder { Com, BigEndian };
#if defined(_WIN32)
inline constexpr UidOrder kSystemUidOrder = UidOrder::Com;
#else
inline constexpr UidOrder kSystemUidOrder = UidOrder::BigEndian;
#endif

constexpr Uid make_uid(UidOrder order, uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept {
  const auto byte = [](uint32_t v, int shift) { return static_cast<char>((v >> shift) & 0xFFu); };
  if (order == UidOrder::Com) {
    return {byte(a, 0),  byte(a, 8),  byte(a, 16), byte(a, 24), byte(b, 16), byte(b, 24), byte(b, 0), byte(b, 8),
            byte(c, 24), byte(c, 16), byte(c, 8),  byte(c, 0),  byte(d, 24), byte(d, 16), byte(d, 8), byte(d, 0)};
  }
  return {byte(a, 24), byte(a, 16), byte(a, 8), byte(a, 0), byte(b, 24), byte(b, 16), byte(b, 8), byte(b, 0),
          byte(c, 24), byte(c, 16), byte(c, 8), byte(c, 0), byte(d, 24), byte(d, 16), byte(d, 8), byte(d, 0)};
}
constexpr Uid make_uid(uint32_t a, uint32_t b, uint32_t c, uint32_t d) noexcept {
  return make_uid(kSystemUidOrder, a, b, c, d);
}

// Byte-wise comparison with a received identifier (which may be null).
inline bool same_uid(const char* received, const Uid& known) noexcept {
  if (received == nullptr) return false;
  for (size_t i = 0; i < known.size(); ++i) {
    if (received[i] != known[i]) return false;
  }
  return true;
}

// Result codes: COM's HRESULT values on Windows, small numbers elsewhere.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif
inline constexpr tresult kResultTrue = kResultOk;

// Every interface starts with these three: the interface lookup by identifier (adding a
// reference to what it hands out) and the reference count.
class FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL query_interface(const TUID iid, void** obj) = 0;
  virtual uint32_t SARNET_VST3_CALL add_ref() = 0;
  virtual uint32_t SARNET_VST3_CALL release() = 0;

 protected:
  ~FUnknown() = default;
};
inline constexpr Uid kFUnknownIid = make_uid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// Second-stage set-up with the host's context, and the last call before release.
class IPluginBase : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL initialize(FUnknown* context) = 0;
  virtual tresult SARNET_VST3_CALL terminate() = 0;

 protected:
  ~IPluginBase() = default;
};
inline constexpr Uid kIPluginBaseIid = make_uid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// ---- the module's factory ----

struct PFactoryInfo {
  static constexpr int32_t kUnicode = 1 << 4;  // every class's texts are UTF-16 where the ABI allows
  char vendor[64];
  char url[256];
  char email[128];
  int32_t flags;
};

inline constexpr int32_t kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
  TUID cid;
  int32_t cardinality;
  char category[32];
  char name[64];
};

struct PClassInfo2 {
  TUID cid;
  int32_t cardinality;
  char category[32];
  char name[64];
  uint32_t class_flags;
  char sub_categories[128];  // '|'-separated, e.g. "Fx|Bass"
  char vendor[64];
  char version[64];
  char sdk_version[64];
};

struct PClassInfoW {
  TUID cid;
  int32_t cardinality;
  char category[32];
  char16 name[64];
  uint32_t class_flags;
  char sub_categories[128];
  char16 vendor[64];
  char16 version[64];
  char16 sdk_version[64];
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult SARNET_VST3_CALL get_factory_info(PFactoryInfo* info) = 0;
  virtual int32_t SARNET_VST3_CALL count_classes() = 0;
  virtual tresult SARNET_VST3_CALL get_class_info(int32_t index, PClassInfo* info) = 0;
  virtual tresult SARNET_VST3_CALL create_instance(FIDString cid, FIDString iid, void** obj) = 0;

 protected:
  ~IPluginFactory() = default;
};
inline constexpr Uid kIPluginFactoryIid = make_uid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

class IPluginFactory2 : public IPluginFactory {
 public:
  virtual tresult SARNET_VST3_CALL get_class_info2(int32_t index, PClassInfo2* info) = 0;

 protected:
  ~IPluginFactory2() = default;
};
inline constexpr Uid kIPluginFactory2Iid = make_uid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

class IPluginFactory3 : public IPluginFactory2 {
 public:
  virtual tresult SARNET_VST3_CALL get_class_info_unicode(int32_t index, PClassInfoW* info) = 0;
  virtual tresult SARNET_VST3_CALL set_host_context(FUnknown* context) = 0;

 protected:
  ~IPluginFactory3() = default;
};
inline constexpr Uid kIPluginFactory3Iid = make_uid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

// ---- the host's byte streams (saved state) ----

class IBStream : public FUnknown {
 public:
  enum SeekMode : int32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };
  // Reads or writes up to `size` bytes; the count done goes to *done when it is not null.
  virtual tresult SARNET_VST3_CALL read(void* buffer, int32_t size, int32_t* done) = 0;
  virtual tresult SARNET_VST3_CALL write(void* buffer, int32_t size, int32_t* done) = 0;
  virtual tresult SARNET_VST3_CALL seek(int64_t pos, int32_t mode, int64_t* result) = 0;
  virtual tresult SARNET_VST3_CALL tell(int64_t* pos) = 0;

 protected:
  ~IBStream() = default;
};
inline constexpr Uid kIBStreamIid = make_uid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

}  // namespace vst3
