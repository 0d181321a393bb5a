/*
 * Backs CLAP's state streams with byte vectors, moving at most max_chunk bytes per call. Callers
 * must loop on the returned count, as with any short read or write.
 */
#include "clap_host/streams.h"

#include <algorithm>
#include <cstring>

namespace tools::clap_host {

MemoryOStream::MemoryOStream(uint64_t max_chunk) : max_chunk_(max_chunk) {
  stream_.ctx = this;
  stream_.write = [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryOStream*>(s->ctx);
    // With max_chunk 16, a 40-byte write stores 16 and returns 16; the plug-in must offer the
    // other 24 again.
    const uint64_t n = std::min(size, self->max_chunk_);
    const auto* b = static_cast<const uint8_t*>(buffer);
    self->bytes.insert(self->bytes.end(), b, b + n);
    return static_cast<int64_t>(n);
  };
}

MemoryIStream::MemoryIStream(std::vector<uint8_t> bytes, uint64_t max_chunk)
    : bytes_(std::move(bytes)), max_chunk_(max_chunk) {
  stream_.ctx = this;
  stream_.read = [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
    auto* self = static_cast<MemoryIStream*>(s->ctx);
    const uint64_t left = self->bytes_.size() - self->pos_;
    // Once all bytes are read, n is 0, which CLAP readers take as end of stream.
    const uint64_t n = std::min({size, self->max_chunk_, left});
    std::memcpy(buffer, self->bytes_.data() + self->pos_, n);
    self->pos_ += n;
    return static_cast<int64_t>(n);
  };
}

}  // namespace tools::clap_host
