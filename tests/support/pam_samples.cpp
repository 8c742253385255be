/*
 * Brings pictures from two directions, a PNM or PAM file and a RowSource, into the same list of
 * interleaved samples, so that the two can be compared value by value. WithAlpha and Turned then
 * adjust one side where the other has a different channel count or has already applied an
 * orientation. ReadPam answers an unsupported or too short file with an empty picture rather than
 * an exception.
 */
#include "support/pam_samples.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "support/temp_folder.h"

namespace mosaic {

namespace {

// The tuple type decides when it is one of these four; a missing or different one leaves the
// decision to DEPTH.
int ChannelsOfTuple(const std::string& tuple, int depth) {
  if (tuple.empty()) return depth;
  if (tuple == "GRAYSCALE") return 1;
  if (tuple == "GRAYSCALE_ALPHA") return 2;
  if (tuple == "RGB") return 3;
  if (tuple == "RGB_ALPHA") return 4;
  return depth;
}

}  // namespace

// The whole file is also wrapped in a text stream to parse its header, and the stream's position
// then tells where the binary samples begin in the byte vector.
SamplePicture ReadPam(const std::string& path) {
  const std::vector<unsigned char> bytes = FileBytes(path);
  std::istringstream header(std::string(bytes.begin(), bytes.end()));
  std::string magic;
  header >> magic;
  SamplePicture picture;
  int max_value = 0;
  if (magic == "P7") {
    std::string key, tuple;
    int depth = 0;
    // Keys may come in any order, and the loop also ends if the stream runs out before ENDHDR.
    while (header >> key && key != "ENDHDR") {
      if (key == "WIDTH") header >> picture.width;
      else if (key == "HEIGHT") header >> picture.height;
      else if (key == "DEPTH") header >> depth;
      else if (key == "MAXVAL") header >> max_value;
      else if (key == "TUPLTYPE") header >> tuple;
    }
    picture.channels = ChannelsOfTuple(tuple, depth);
  } else if (magic == "P5" || magic == "P6") {
    header >> picture.width >> picture.height >> max_value;
    picture.channels = magic == "P5" ? 1 : 3;
  } else {
    return {};
  }
  // Exactly one byte is skipped, because the first sample may itself have the value of a space or
  // a line break.
  header.get();  // the one white-space byte after the header
  picture.bits = max_value > 255 ? 16 : 8;
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height * picture.channels;
  const std::size_t start = static_cast<std::size_t>(header.tellg());
  const std::size_t sample_bytes = picture.bits / 8;
  // Bytes beyond the expected count are ignored.
  if (bytes.size() < start + count * sample_bytes) return {};
  picture.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* at = bytes.data() + start + i * sample_bytes;
    // The high byte comes first, so 0x12, 0x34 becomes 0x1234. Values are kept as stored, not
    // scaled by the maximum.
    picture.samples[i] = sample_bytes == 2 ? static_cast<uint16_t>(at[0] << 8 | at[1]) : at[0];
  }
  return picture;
}

// Bands go from row 0 upwards without gaps, which also suits a source that can only be read in
// order. With 20 rows and bands of 7 the reads are 0-7, 7-14 and 14-20. `band_rows` must be
// positive, or the loop would not advance.
SamplePicture ReadAllRows(RowSource& source, int32_t band_rows) {
  const PixelLayout& layout = source.Layout();
  SamplePicture picture{source.Width(), source.Height(), layout.SampleCount(), layout.bits, {}};
  // A palette pixel is one index byte in the row but yields four samples.
  if (layout.channels == PixelChannels::kPalette) picture.channels = 4;
  const std::size_t stride = source.Stride();
  std::vector<uint8_t> band(stride * static_cast<std::size_t>(band_rows));
  for (int32_t first = 0; first < source.Height(); first += band_rows) {
    const int32_t end = std::min(first + band_rows, source.Height());
    source.Read(first, end, band.data(), stride);
    for (int32_t y = 0; y < end - first; ++y) {
      const uint8_t* row = band.data() + stride * static_cast<std::size_t>(y);
      for (int32_t x = 0; x < source.Width(); ++x) {
        if (layout.channels == PixelChannels::kPalette) {
          const PaletteEntry& entry = (*layout.palette)[row[x]];
          picture.samples.insert(picture.samples.end(), {entry.red, entry.green, entry.blue, entry.alpha});
          continue;
        }
        for (int c = 0; c < layout.SampleCount(); ++c) {
          if (layout.bits == 16) {
            uint16_t value = 0;
            // 16-bit samples are taken in the machine's own byte order, unlike those of a file;
            // memcpy avoids any demand on the row's alignment.
            std::memcpy(&value, row + (static_cast<std::size_t>(x) * layout.SampleCount() + c) * 2, 2);
            picture.samples.push_back(value);
          } else {
            picture.samples.push_back(row[static_cast<std::size_t>(x) * layout.SampleCount() + c]);
          }
        }
      }
    }
  }
  return picture;
}

// The direction follows from the channel count: three gain an alpha, four lose it. Other counts do
// not fit, as three samples are copied from each pixel. At 16 bits the added alpha is 65535.
SamplePicture WithAlpha(const SamplePicture& rgb) {
  SamplePicture out = rgb;
  out.samples.clear();
  const bool add = rgb.channels == 3;
  out.channels = add ? 4 : 3;
  const uint16_t opaque = rgb.bits == 16 ? 65535 : 255;
  for (std::size_t i = 0; i < rgb.samples.size(); i += static_cast<std::size_t>(rgb.channels)) {
    out.samples.insert(out.samples.end(), rgb.samples.begin() + static_cast<std::ptrdiff_t>(i),
                       rgb.samples.begin() + static_cast<std::ptrdiff_t>(i + 3));
    if (add) out.samples.push_back(opaque);
  }
  return out;
}

// Orientations 5 to 8 exchange width and height. For 6, a picture 3 wide and 2 high becomes 2 wide
// and 3 high: stored pixel (0, 0) moves to (1, 0), the top right, and (2, 1) to (0, 2), the bottom
// left.
SamplePicture Turned(const SamplePicture& picture, int orientation) {
  const bool swaps = orientation >= 5;
  SamplePicture out = picture;
  out.width = swaps ? picture.height : picture.width;
  out.height = swaps ? picture.width : picture.height;
  const int32_t w = picture.width, h = picture.height;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int32_t tx = x, ty = y;  // where the stored pixel (x, y) is shown
      switch (orientation) {
        case 2: tx = w - 1 - x; break;
        case 3: tx = w - 1 - x; ty = h - 1 - y; break;
        case 4: ty = h - 1 - y; break;
        case 5: tx = y; ty = x; break;
        case 6: tx = h - 1 - y; ty = x; break;
        case 7: tx = h - 1 - y; ty = w - 1 - x; break;
        case 8: tx = y; ty = w - 1 - x; break;
        default: break;
      }
      const std::size_t from = (static_cast<std::size_t>(y) * w + x) * picture.channels;
      // The target row is stepped by the turned width, while the source uses the stored one. The
      // copied sample list already has the right length, since turning keeps the number of pixels.
      const std::size_t to = (static_cast<std::size_t>(ty) * out.width + tx) * picture.channels;
      std::copy_n(picture.samples.begin() + static_cast<std::ptrdiff_t>(from), picture.channels,
                  out.samples.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return out;
}

}  // namespace mosaic
