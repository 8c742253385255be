// EXIF blocks made in code: a TIFF header in either byte order and one image directory
// (IFD0) of the entries asked for, optionally after the "Exif\0\0" of a JPEG APP1
// segment. For the tests of the EXIF reading and of every kind that carries EXIF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mosaic {

struct ExifEntry {
  uint16_t tag = 0x0112;
  uint16_t type = 3;  // SHORT
  uint32_t count = 1;
  uint32_t value = 1;  // a SHORT in the field's first two bytes, else the whole field
};

struct ExifRecipe {
  bool big_endian = false;
  bool prefix = true;  // starts with "Exif\0\0"
  std::vector<ExifEntry> entries;
  uint32_t directory_offset = 8;  // where IFD0 starts, from the TIFF header
  int claimed_entries = -1;       // the directory's entry count; -1: entries.size()
};

inline std::vector<uint8_t> ExifBlock(const ExifRecipe& recipe) {
  // The TIFF structure's offsets count from its header, after the prefix.
  std::vector<uint8_t> tiff;
  if (recipe.prefix) tiff = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t header = tiff.size();
  auto put16 = [&](uint16_t v) {
    if (recipe.big_endian) {
      tiff.push_back(static_cast<uint8_t>(v >> 8));
      tiff.push_back(static_cast<uint8_t>(v));
    } else {
      tiff.push_back(static_cast<uint8_t>(v));
      tiff.push_back(static_cast<uint8_t>(v >> 8));
    }
  };
  auto put32 = [&](uint32_t v) {
    if (recipe.big_endian) {
      put16(static_cast<uint16_t>(v >> 16));
      put16(static_cast<uint16_t>(v));
    } else {
      put16(static_cast<uint16_t>(v));
      put16(static_cast<uint16_t>(v >> 16));
    }
  };
  tiff.push_back(recipe.big_endian ? 'M' : 'I');
  tiff.push_back(recipe.big_endian ? 'M' : 'I');
  put16(42);
  put32(recipe.directory_offset);
  while (tiff.size() - header < recipe.directory_offset && recipe.directory_offset < 4096) tiff.push_back(0);
  put16(static_cast<uint16_t>(recipe.claimed_entries < 0 ? recipe.entries.size() : recipe.claimed_entries));
  for (const ExifEntry& entry : recipe.entries) {
    put16(entry.tag);
    put16(entry.type);
    put32(entry.count);
    if (entry.type == 3) {
      put16(static_cast<uint16_t>(entry.value));
      put16(0);
    } else {
      put32(entry.value);
    }
  }
  put32(0);  // no next directory
  return tiff;
}

// The block of a picture stored in `orientation`, as a camera writes it: a few other
// IFD0 tags around the Orientation tag.
inline std::vector<uint8_t> OrientationExif(int orientation, bool big_endian = false) {
  ExifRecipe recipe;
  recipe.big_endian = big_endian;
  recipe.entries = {{0x010f, 2, 4, 0x00434241},  // Make "ABC"
                    {0x0112, 3, 1, static_cast<uint32_t>(orientation)},
                    {0x011a, 4, 1, 72}};  // a LONG standing in for the resolution's offset
  return ExifBlock(recipe);
}

}  // namespace mosaic
