// The rows of a picture whose kind decodes only whole (WebP, GIF, HEIF and AVIF): the
// reader learns the picture's size and layout from the file's header when it opens,
// and decodes the whole picture once, at the first Read, into memory it holds to the
// end. Both are checked against the memory available first, with the cutting's own
// message, so a small file that declares a huge picture (a "decompression bomb") is
// refused before anything is allocated for its pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/formats/row_source.h"
#include "platform/graphics/pixel_layout.h"

namespace mosaic {

class WholePictureRows : public RowSource {
 public:
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  const PixelLayout& Layout() const override { return layout_; }
  // Once decoded, any rows can be copied out on any thread.
  bool AnyOrder() const override { return true; }
  int64_t HeldBytes() const override { return held_bytes_; }
  const std::vector<uint8_t>& ColourProfile() const override { return colour_profile_; }
  int Orientation() const override { return orientation_; }
  // Decodes the picture at the first call (every other call waits for it, and a decode
  // that failed raises its error again), then copies the rows.
  void Read(int32_t first, int32_t end, uint8_t* into, std::size_t stride) final;

 protected:
  // Where the decoded rows lie, top-down, `stride` bytes apart; valid to the end of
  // the reader.
  struct DecodedRows {
    const uint8_t* top_left = nullptr;
    std::size_t stride = 0;
  };

  // `kind_name` names the kind in the refusal of a picture too large for any memory
  // ("WebP"). `held_bytes` is what the decode takes and keeps: the pixels, the
  // library's own working copies and the file's bytes. Raises EInvalidGraphic "Cannot
  // decode WebP: picture of W × H pixels is too large to hold in memory" past
  // kMaxPictureBytes, and EOutOfResources "Not enough memory to cut a picture of W × H
  // pixels: ..." when it exceeds the memory available.
  WholePictureRows(const std::string& kind_name, int32_t width, int32_t height, PixelLayout layout,
                   int64_t held_bytes);

  void SetColourProfile(std::vector<uint8_t> profile) { colour_profile_ = std::move(profile); }
  void SetOrientation(int orientation) { orientation_ = orientation; }

  // Decodes the whole picture, once, on the calling thread; raises the kind's error.
  virtual DecodedRows Decode() = 0;

 private:
  void CheckMemory() const;

  int32_t width_;
  int32_t height_;
  PixelLayout layout_;
  int64_t held_bytes_;
  std::vector<uint8_t> colour_profile_;
  int orientation_ = 1;
  std::mutex decoding_;
  bool decoded_ = false;
  DecodedRows rows_;
  std::exception_ptr error_;
};

}  // namespace mosaic
