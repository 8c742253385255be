#include "support/jpeg_writer.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace mosaic {

uint8_t RecipePixel(const JpegRecipe& recipe, int x, int y, int channel) {
  const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                        (static_cast<uint32_t>(channel) * 83492791u) ^ (recipe.seed * 2654435761u);
  int value = channel * 70 + x * (channel + 1) + y * (5 - channel) + static_cast<int>(hash % 29);
  if ((x / 6 + y / 5 + channel) % 4 == 0) value += 110;
  return static_cast<uint8_t>(value & 0xFF);
}

std::vector<uint8_t> EncodeJpeg(const JpegRecipe& recipe) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);  // recipes are valid; libjpeg's exit() is fine here
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);

  cinfo.image_width = static_cast<JDIMENSION>(recipe.width);
  cinfo.image_height = static_cast<JDIMENSION>(recipe.height);
  cinfo.input_components = recipe.components;
  cinfo.in_color_space = recipe.components == 1 ? JCS_GRAYSCALE : recipe.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, recipe.quality, TRUE);
  cinfo.comp_info[0].h_samp_factor = recipe.luma_h;
  cinfo.comp_info[0].v_samp_factor = recipe.luma_v;
  for (int c = 1; c < recipe.components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  cinfo.restart_in_rows = recipe.restart_rows;
  cinfo.restart_interval = static_cast<unsigned>(recipe.restart_mcus);
  if (recipe.progressive) jpeg_simple_progression(&cinfo);

  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.width * recipe.components));
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < recipe.components; ++c) {
        row[static_cast<std::size_t>(x * recipe.components + c)] = RecipePixel(recipe, x, y, c);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

}  // namespace mosaic
