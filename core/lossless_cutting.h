// Cutting a JPEG picture into JPEG fragments without loss: each fragment is cut from
// the picture's file itself (platform/formats/jpeg/jpeg_crop.h), never decoded to
// pixels and encoded again, so it keeps the picture's exact quality and markers.
//
// Such a cut keeps the picture's blocks whole, so the fragments' sides must be whole
// blocks (8 or 16 pixels, by the picture's sampling), except where a fragment ends at
// the picture's own edge. Every check comes before the first file is written: the
// fragments are all cut in memory first (their files together are about as large as
// the picture's file).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/grid_layout.h"
#include "platform/formats/jpeg/jpeg_crop.h"
#include "platform/system/files.h"

namespace mosaic {

class LosslessJpegCut {
 public:
  // Reads the JPEG file at `picture` whole and its header (a named pipe, or "-" for
  // standard input, to its end). Raises EInOutError when it
  // cannot be read, and EInvalidGraphic "Cannot cut JPEG fragments without loss: ..."
  // for a file that is not a JPEG file or whose header is damaged.
  explicit LosslessJpegCut(const std::string& picture);
  // The same for a JPEG file already read whole (a picture turned upright first).
  explicit LosslessJpegCut(FileContents file);

  // The file's bytes, and the orientation its EXIF block records (1 without one).
  std::span<const uint8_t> File() const { return file_.Bytes(); }
  int Orientation() const;

  int32_t Width() const { return layout_.width; }
  int32_t Height() const { return layout_.height; }

  // Cuts the picture into `columns` x `rows` fragments and writes fragment k, counted
  // row by row from the top left, to paths[k], each file whole or not at all, calling
  // `written` (when given) after each, from the thread that wrote it. The picture's
  // coefficients are read once, and the fragments encoded from them on up to `threads`
  // threads; threads that cannot start leave their fragments to the others.
  //
  // Raises, before any file is written: EInvalidGraphic "Cannot cut JPEG fragments
  // without loss: ..." for damaged picture data, a grid that does not divide the
  // picture, and fragments that are not whole blocks (the message gives the block size
  // and the nearest grids that would work); EOutOfResources when the coefficients do
  // not fit in memory. A file that cannot be written raises EFCreateError (the first
  // in the fragments' order); the other files are written all the same. An error that
  // `written` raises stops the writing: no file is begun after it (the first failure
  // in the fragments' order is raised, as for any other).
  void CutInto(int32_t columns, int32_t rows, std::span<const std::string> paths, int threads,
               const std::function<void()>& written = {}) const;

  // The same for the tiles of `layout` (laid out on this picture with `options`):
  // fragment k is tile k of the layout. Before anything is written, a margin, spacing,
  // overlap or tile side that is not whole blocks is refused, EInvalidGraphic "Cannot
  // cut JPEG fragments without loss: the margin of 3 pixels across is not whole blocks
  // of 16 pixels ...; the nearest that are: 0, 16"; a tile may end anywhere at the
  // picture's right or bottom edge.
  void CutInto(const GridLayout& layout, const GridOptions& options, std::span<const std::string> paths, int threads,
               const std::function<void()>& written = {}) const;

 private:
  void CutRectangles(const GridLayout& layout, std::span<const std::string> paths, int threads,
                     const std::function<void()>& written) const;

  FileContents file_;
  JpegLayout layout_;
};

}  // namespace mosaic
