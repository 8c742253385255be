// Grey JPEG files written block by block without an encoder: a single 8 x 8 block of
// coefficients that no encoder of 8-bit samples makes (what a damaged file can decode
// to), and pictures of flat blocks of any size libjpeg reads, quick to make.
#pragma once

#include <cstdint>
#include <vector>

namespace mosaic {

// The block holds `dc` and, as its first AC coefficient, `ac`; the quantisation is 1
// and the Huffman tables code every size up to 15 bits.
std::vector<uint8_t> GreyBlockJpeg(int dc, int ac);

// A grey picture of `width` x `height` pixels whose every 8 x 8 block is flat: block
// (bx, by) (counted in blocks from the top left) has the DC coefficient dc(bx, by), a
// multiple of 8 from -1024 to 1016, so every pixel of it is 128 + dc / 8, and no other.
// A restart marker follows every row of blocks, so that its bands decode on their own.
std::vector<uint8_t> FlatBlocksJpeg(int32_t width, int32_t height, int (*dc)(int32_t bx, int32_t by));

}  // namespace mosaic
