// A JPEG file of a single 8 x 8 grey block, written byte by byte, for coefficients that
// no encoder of 8-bit samples makes: what a damaged file can decode to.
#pragma once

#include <cstdint>
#include <vector>

namespace mosaic {

// The block holds `dc` and, as its first AC coefficient, `ac`; the quantisation is 1
// and the Huffman tables code every size up to 15 bits.
std::vector<uint8_t> GreyBlockJpeg(int dc, int ac);

}  // namespace mosaic
