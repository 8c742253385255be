// A picture file written a band of rows at a time, for a cutting whose tiles are taller
// than the memory it may hold: each band is written as it is read, and the file
// appears whole at its name only once every row is in (FileReplacer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/pixel_view.h"

namespace mosaic {

class FileInBands {
 public:
  virtual ~FileInBands() = default;
  // The rows of `band` become the picture's rows from `first_row` on. A file whose
  // kind allows it (InAnyOrder) takes the bands in any order, else top-down; never
  // from two threads at once. Raises EFCreateError "Cannot create file X: reason".
  virtual void WriteBand(const PixelView& band, int32_t first_row) = 0;
  // Gives up the file's descriptor until the next band (files of many tiles open).
  virtual void Park() = 0;
  // Once every row is written: the file takes its name.
  virtual void Commit() = 0;
};

// Starts the file of a picture of `width` x `height` pixels at `path`; nothing is at
// `path` until the commit, and a file destroyed before it leaves nothing.
using FileInBandsOpener = std::unique_ptr<FileInBands> (*)(const std::string& path, int32_t width, int32_t height);

// How a kind writes its files in bands.
struct BandedWriting {
  FileInBandsOpener open = nullptr;
  bool any_order = false;  // bands in any order (at their offsets), else top-down
  // The memory one open file holds beside its bands, for a picture `width` pixels wide.
  int64_t (*open_bytes)(int32_t width) = nullptr;
};

}  // namespace mosaic
