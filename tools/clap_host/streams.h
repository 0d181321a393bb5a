#pragma once
// Byte streams over memory for state save and load; max_chunk limits how much each call moves,
// as hosts that stream in small pieces do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/clap/stream.h"

namespace tools::clap_host {

class MemoryOStream {
 public:
  explicit MemoryOStream(uint64_t max_chunk = UINT64_MAX);
  MemoryOStream(const MemoryOStream&) = delete;
  MemoryOStream& operator=(const MemoryOStream&) = delete;
  const clap_ostream_t* stream() const { return &stream_; }
  std::vector<uint8_t> bytes;

 private:
  uint64_t max_chunk_;
  clap_ostream_t stream_{};
};

class MemoryIStream {
 public:
  explicit MemoryIStream(std::vector<uint8_t> bytes, uint64_t max_chunk = UINT64_MAX);
  MemoryIStream(const MemoryIStream&) = delete;
  MemoryIStream& operator=(const MemoryIStream&) = delete;
  const clap_istream_t* stream() const { return &stream_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t pos_ = 0;
  uint64_t max_chunk_;
  clap_istream_t stream_{};
};

}  // namespace tools::clap_host
