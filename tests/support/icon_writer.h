// A writer of icon files (.ico) for the tests: each entry stored as a 32-bit
// uncompressed bitmap with its transparency mask, or compressed as PNG.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

struct IconEntry {
  QImage image;  // any format; written as 32-bit colour with alpha
  bool png = false;
};

std::vector<uint8_t> WriteIcon(const std::vector<IconEntry>& entries);
