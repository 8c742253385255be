/*
 * Makes sample bytes for a page recipe and writes recipes out as a TIFF through libtiff. For each
 * page, the writer sets the tags first, because the strip and tile numbering and the codec depend
 * on them, then cuts the page's pixels into blocks and closes the directory before the next page
 * begins. The pixels must hold the recipe's row size times its height, since blocks are copied
 * from them without a check. A failed open, block or directory ends in a std::runtime_error naming
 * the path or the step.
 */
#include "support/tiff_files.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace mosaic {

std::vector<uint8_t> TestSamples(const TiffPageRecipe& recipe) {
  std::vector<uint8_t> bytes(recipe.RowBytes() * static_cast<std::size_t>(recipe.height));
  // The largest sample value: 1 for 1 bit, 255 for 8, 65535 for 16.
  const uint32_t most = (1u << recipe.bits) - 1;
  for (int32_t y = 0; y < recipe.height; ++y) {
    uint8_t* row = bytes.data() + recipe.RowBytes() * static_cast<std::size_t>(y);
    for (int32_t x = 0; x < recipe.width; ++x) {
      for (uint32_t s = 0; s < recipe.samples; ++s) {
        const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^ (s * 83492791u);
        // The last factor spreads the ramp over the depth: 1 below 8 bits, 2 at 8, 258 at 16.
        const uint32_t ramp = (static_cast<uint32_t>(x) * 9 + static_cast<uint32_t>(y) * 5 + s * 50) * (most / 255 + 1);
        // The noise stays near a sixteenth of the range, and the remainder wraps the ramp back to
        // 0 past the top. With 8 bits, x = 1, y = 0, s = 0: ramp 18, noise 73856093 % 17 = 1,
        // value 19.
        const uint32_t value = (ramp + hash % (most / 16 + 2)) % (most + 1);
        const std::size_t index = static_cast<std::size_t>(x) * recipe.samples + s;
        if (recipe.bits == 16) {
          const auto sample = static_cast<uint16_t>(value);
          std::memcpy(row + 2 * index, &sample, 2);
        } else if (recipe.bits == 8) {
          row[index] = static_cast<uint8_t>(value);
        } else {
          // Works for depths that divide 8, so that no sample crosses a byte. With 2 bits, index 5
          // starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. The OR relies on the bytes
          // starting as zero.
          const std::size_t bit = index * recipe.bits;
          row[bit / 8] |= static_cast<uint8_t>(value << (8 - recipe.bits - bit % 8));
        }
      }
    }
  }
  return bytes;
}

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("Cannot write the test TIFF: " + what); }

void SetTags(TIFF* tiff, const TiffPageRecipe& page) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
  // The JPEG tags belong to the codec, so libtiff knows them only once the compression is set.
  if (page.compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    // libtiff takes RGB rows and stores them as YCbCr.
    if (page.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  if (page.extra != 0) {
    const uint16_t extra = page.extra;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t{1}, &extra);
  }
  if (page.orientation != 0) TIFFSetField(tiff, TIFFTAG_ORIENTATION, page.orientation);
  if (!page.icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(page.icc.size()), page.icc.data());
  if (!page.colour_map.empty()) {
    // libtiff takes three separate arrays, so the map must hold 3 * entries values: at 8 bits red
    // starts at 0, green at 256 and blue at 512.
    const std::size_t entries = std::size_t{1} << page.bits;
    TIFFSetField(tiff, TIFFTAG_COLORMAP, page.colour_map.data(), page.colour_map.data() + entries,
                 page.colour_map.data() + 2 * entries);
  }
  if (page.tiled) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tile_width);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tile_height);
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rows_per_strip);
  }
}

// The samples of plane `plane` (all of them when interleaved) of the rectangle
// (x, y, w, h), `w` pixels a row, zero past the picture's edges.
std::vector<uint8_t> Block(const TiffPageRecipe& page, int plane, int32_t x0, int32_t y0, uint32_t w, uint32_t h) {
  // A separate plane holds one sample a pixel, so its rows are that much shorter than the recipe's
  // interleaved ones.
  const std::size_t samples = page.planes ? 1 : page.samples;
  const std::size_t row_bytes = (w * samples * page.bits + 7) / 8;
  std::vector<uint8_t> block(row_bytes * h);
  const std::size_t sample_bytes = page.bits / 8;
  for (uint32_t dy = 0; dy < h && y0 + static_cast<int32_t>(dy) < page.height; ++dy) {
    const uint8_t* from = page.pixels.data() + page.RowBytes() * static_cast<std::size_t>(y0 + static_cast<int32_t>(dy));
    uint8_t* to = block.data() + row_bytes * dy;
    // Keeps the copy inside the picture: in a 24 pixel row, a 16 wide tile at x0 = 16 copies 8
    // pixels and leaves the other 8 zero.
    const uint32_t across = std::min<uint32_t>(w, static_cast<uint32_t>(page.width - x0));
    if (page.bits < 8) {  // whole rows only: strips, or tiles a row wide
      std::memcpy(to, from, std::min(row_bytes, page.RowBytes()));
      continue;
    }
    for (uint32_t dx = 0; dx < across; ++dx) {
      const std::size_t pixel = static_cast<std::size_t>(x0) + dx;
      if (page.planes) {
        // Picks one sample out of each interleaved pixel: with 3 samples of 8 bits, plane 1 of
        // pixel 2 is byte 2 * 3 + 1 = 7.
        std::memcpy(to + dx * sample_bytes, from + (pixel * page.samples + static_cast<std::size_t>(plane)) * sample_bytes,
                    sample_bytes);
      } else {
        std::memcpy(to + dx * samples * sample_bytes, from + pixel * samples * sample_bytes, samples * sample_bytes);
      }
    }
  }
  return block;
}

void WritePixels(TIFF* tiff, const TiffPageRecipe& page) {
  if (!page.raw_strips.empty()) {
    for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      // A copy for each strip, because libtiff takes a pointer to writable bytes and the recipe is
      // const.
      std::vector<uint8_t> raw = page.raw_strips;
      if (TIFFWriteRawStrip(tiff, strip, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) Fail("a raw strip");
    }
    return;
  }
  const int planes = page.planes ? page.samples : 1;
  for (int plane = 0; plane < planes; ++plane) {
    if (page.tiled) {
      for (int32_t y = 0; y < page.height; y += static_cast<int32_t>(page.tile_height)) {
        for (int32_t x = 0; x < page.width; x += static_cast<int32_t>(page.tile_width)) {
          // Edge tiles keep the full tile size, as TIFF requires; Block pads them with zeros.
          std::vector<uint8_t> tile = Block(page, plane, x, y, page.tile_width, page.tile_height);
          const ttile_t index = TIFFComputeTile(tiff, static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0,
                                                static_cast<tsample_t>(plane));
          if (TIFFWriteEncodedTile(tiff, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) Fail("a tile");
        }
      }
    } else {
      for (int32_t y = 0; y < page.height; y += static_cast<int32_t>(page.rows_per_strip)) {
        // The last strip holds only the rows left: 20 rows by 3 make six strips of 3 and one of 2.
        const uint32_t rows = std::min<uint32_t>(page.rows_per_strip, static_cast<uint32_t>(page.height - y));
        std::vector<uint8_t> strip = Block(page, plane, 0, y, static_cast<uint32_t>(page.width), rows);
        // Strips are numbered plane after plane: with 7 strips a plane, row 0 of plane 1 is strip
        // 7.
        const tstrip_t index = TIFFComputeStrip(tiff, static_cast<uint32_t>(y), static_cast<tsample_t>(plane));
        if (TIFFWriteEncodedStrip(tiff, index, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) Fail("a strip");
      }
    }
  }
}

}  // namespace

void WriteTestTiff(const std::string& path, const TiffFileRecipe& file) {
  std::string mode = "w";
  if (file.big) mode += "8";
  mode += file.big_endian ? "b" : "l";
  TIFF* tiff = TIFFOpen(path.c_str(), mode.c_str());
  if (tiff == nullptr) Fail(path);
  for (const TiffPageRecipe& page : file.pages) {
    SetTags(tiff, page);
    WritePixels(tiff, page);
    // Ends this page and starts an empty directory, so no tag carries over to the next page.
    if (TIFFWriteDirectory(tiff) != 1) {
      TIFFClose(tiff);
      Fail("a directory");
    }
  }
  TIFFClose(tiff);
}

}  // namespace mosaic
