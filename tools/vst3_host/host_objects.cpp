#include "vst3_host/host_objects.h"

#include <algorithm>
#include <cstring>

namespace tools::vst3_host {

using namespace vst3;

void* MemoryStream::find(const TUID iid) {
  return same_uid(iid, kFUnknownIid) || same_uid(iid, kIBStreamIid) ? static_cast<IBStream*>(this) : nullptr;
}

tresult MemoryStream::read(void* buffer, int32_t size, int32_t* done) {
  if (buffer == nullptr || size < 0) return kInvalidArgument;
  const size_t n = std::min<size_t>(
      {static_cast<size_t>(size), static_cast<size_t>(max_chunk_), bytes.size() - std::min(position, bytes.size())});
  if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  if (done != nullptr) *done = static_cast<int32_t>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32_t size, int32_t* done) {
  if (buffer == nullptr || size < 0) return kInvalidArgument;
  const auto* b = static_cast<const uint8_t*>(buffer);
  if (position > bytes.size()) bytes.resize(position);
  const size_t end = position + static_cast<size_t>(size);
  if (end > bytes.size()) bytes.resize(end);
  std::copy(b, b + size, bytes.begin() + static_cast<std::ptrdiff_t>(position));
  position = end;
  if (done != nullptr) *done = size;
  return kResultOk;
}

tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
  int64_t base = 0;
  if (mode == IBStream::kSeekCur) base = static_cast<int64_t>(position);
  if (mode == IBStream::kSeekEnd) base = static_cast<int64_t>(bytes.size());
  if (base + pos < 0) return kInvalidArgument;
  position = static_cast<size_t>(base + pos);
  if (result != nullptr) *result = static_cast<int64_t>(position);
  return kResultOk;
}

tresult MemoryStream::tell(int64_t* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64_t>(position);
  return kResultOk;
}

void* ParamQueue::find(const TUID iid) {
  return same_uid(iid, kFUnknownIid) || same_uid(iid, kIParamValueQueueIid) ? static_cast<IParamValueQueue*>(this)
                                                                            : nullptr;
}

tresult ParamQueue::get_point(int32_t index, int32_t& offset, ParamValue& value) {
  if (index < 0 || index >= get_point_count()) return kInvalidArgument;
  offset = points[static_cast<size_t>(index)].offset;
  value = points[static_cast<size_t>(index)].value;
  return kResultOk;
}

tresult ParamQueue::add_point(int32_t offset, ParamValue value, int32_t& index) {
  index = get_point_count();
  points.push_back({offset, value});
  return kResultOk;
}

void* ParamChanges::find(const TUID iid) {
  return same_uid(iid, kFUnknownIid) || same_uid(iid, kIParameterChangesIid) ? static_cast<IParameterChanges*>(this)
                                                                             : nullptr;
}

IParamValueQueue* ParamChanges::get_parameter_data(int32_t index) {
  return index >= 0 && index < get_parameter_count() ? &queues[static_cast<size_t>(index)] : nullptr;
}

IParamValueQueue* ParamChanges::add_parameter_data(const ParamID& id, int32_t& index) {
  for (size_t i = 0; i < queues.size(); ++i) {
    if (queues[i].get_parameter_id() == id) {
      index = static_cast<int32_t>(i);
      return &queues[i];
    }
  }
  queues.emplace_back(id);
  index = static_cast<int32_t>(queues.size() - 1);
  return &queues.back();
}

void ParamChanges::point(ParamID id, int32_t offset, double value) {
  int32_t index = 0;
  int32_t at = 0;
  add_parameter_data(id, index)->add_point(offset, value, at);
}

void* EventList::find(const TUID iid) {
  return same_uid(iid, kFUnknownIid) || same_uid(iid, kIEventListIid) ? static_cast<IEventList*>(this) : nullptr;
}

tresult EventList::get_event(int32_t index, Event& e) {
  if (index < 0 || index >= get_event_count()) return kInvalidArgument;
  e = events[static_cast<size_t>(index)];
  return kResultOk;
}

tresult EventList::add_event(Event& e) {
  events.push_back(e);
  return kResultOk;
}

void EventList::note_on(int32_t offset, int16_t key, float velocity) {
  Event e{};
  e.sample_offset = offset;
  e.type = Event::kNoteOn;
  e.note_on = {0, key, 0.0f, velocity, 0, -1};
  events.push_back(e);
}

void EventList::note_off(int32_t offset, int16_t key, float velocity) {
  Event e{};
  e.sample_offset = offset;
  e.type = Event::kNoteOff;
  e.note_off = {0, key, velocity, -1, 0.0f};
  events.push_back(e);
}

void* ComponentHandler::find(const TUID iid) {
  return same_uid(iid, kFUnknownIid) || same_uid(iid, kIComponentHandlerIid) ? static_cast<IComponentHandler*>(this)
                                                                             : nullptr;
}

tresult ComponentHandler::begin_edit(ParamID id) {
  edits.push_back({'b', id, 0.0});
  return kResultOk;
}
tresult ComponentHandler::perform_edit(ParamID id, ParamValue normalized) {
  edits.push_back({'p', id, normalized});
  return kResultOk;
}
tresult ComponentHandler::end_edit(ParamID id) {
  edits.push_back({'e', id, 0.0});
  return kResultOk;
}
tresult ComponentHandler::restart_component(int32_t flags) {
  restarts.push_back(flags);
  return kResultOk;
}

void* Frame::find(const TUID iid) {
  if (same_uid(iid, kFUnknownIid) || same_uid(iid, kIPlugFrameIid)) return static_cast<IPlugFrame*>(this);
  if (with_run_loop_ && same_uid(iid, kIRunLoopIid)) return static_cast<IRunLoop*>(this);
  return nullptr;
}

tresult Frame::resize_view(IPlugView* view, ViewRect* new_size) {
  if (view == nullptr || new_size == nullptr) return kInvalidArgument;
  resizes.push_back(*new_size);
  return view->on_size(new_size);
}

tresult Frame::register_event_handler(IEventHandler* handler, int fd) {
  if (handler == nullptr) return kInvalidArgument;
  watches.push_back({handler, fd});
  return kResultOk;
}

tresult Frame::unregister_event_handler(IEventHandler* handler) {
  std::erase_if(watches, [handler](const Watch& w) { return w.handler == handler; });
  return kResultOk;
}

tresult Frame::register_timer(ITimerHandler* handler, uint64_t millis) {
  if (handler == nullptr) return kInvalidArgument;
  timers.push_back({handler, millis});
  return kResultOk;
}

tresult Frame::unregister_timer(ITimerHandler* handler) {
  std::erase_if(timers, [handler](const Timer& t) { return t.handler == handler; });
  return kResultOk;
}

void Frame::run_once() {
  const auto watches_now = watches;
  for (const Watch& w : watches_now) w.handler->on_fd_is_set(w.fd);
  const auto timers_now = timers;
  for (const Timer& t : timers_now) t.handler->on_timer();
}

std::string narrow(const char16* text) {
  std::string s;
  for (; text != nullptr && *text != 0; ++text) {
    const char32_t u = *text;
    if (u < 0x80) {
      s += static_cast<char>(u);
    } else if (u < 0x800) {
      s += static_cast<char>(0xC0 | (u >> 6));
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      s += static_cast<char>(0xE0 | (u >> 12));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return s;
}

std::u16string widen(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    size_t n = 1;
    if (b >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if (b >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      n = 2;
    }
    out += static_cast<char16_t>(cp);
    i += n;
  }
  return out;
}

}  // namespace tools::vst3_host
