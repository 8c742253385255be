// A writer of icon files (.ico) for the tests: each entry stored as an uncompressed
// bitmap with its transparency mask (AND mask), or compressed as PNG.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace mosaic {

enum class IconStorage {
  kBitmap32,         // colour with alpha, and the mask
  kBitmap32NoAlpha,  // 32-bit colour whose alpha bytes are all 0: the mask alone decides
  kBitmap24,         // colour without alpha: the mask alone decides
  kPng,
};

struct IconEntry {
  QImage image;  // any format; its alpha 0 pixels become the mask's transparent ones
  IconStorage storage = IconStorage::kBitmap32;
};

std::vector<uint8_t> WriteIcon(const std::vector<IconEntry>& entries);

}  // namespace mosaic
