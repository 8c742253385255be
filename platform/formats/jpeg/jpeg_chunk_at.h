// How the JPEG decoders in bands read a file's bytes: a chunk at a time, from any offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace mosaic {

// The bytes of a JPEG file from `offset` on: at least one, or none at the end of the
// file. Valid until the next call. A file held in memory gives all the rest at once; a
// file on disk a chunk at a time.
using JpegChunkAt = std::function<std::span<const uint8_t>(std::size_t offset)>;

// A new reader of the same file for each call, for threads that read it at once.
using JpegChunkSource = std::function<JpegChunkAt()>;

}  // namespace mosaic
