/*
 * Turns a JpegRecipe into a complete JPEG in memory by driving libjpeg's compressor. EncodeJpeg
 * sets up the compressor, then feeds it one interleaved row at a time, taking samples from the
 * recipe's own function or from RecipePixel. ScanScript supplies the scan list when an exact
 * number of scans is asked for. Recipe and Progressive merely fill in recipes. Nothing is shared
 * between calls, so equal recipes give equal pixels unless a custom pixel function keeps state.
 */
#include "support/jpeg_writer.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace mosaic {

namespace {

// A valid progressive script of exactly `total` scans (190 or more) for three
// components: one DC scan, then each AC coefficient of each component first at a
// reduced precision and refined bit by bit, the refinements spread over the coefficients.
std::vector<jpeg_scan_info> ScanScript(int total) {
  std::vector<jpeg_scan_info> scans;
  scans.push_back(jpeg_scan_info{3, {0, 1, 2, 0}, 0, 0, 0, 0});
  const int pairs = 3 * 63;
  const int extra = total - 1 - pairs;
  for (int pair = 0; pair < pairs; ++pair) {
    const int component = pair / 63;
    const int k = pair % 63 + 1;
    // The first `extra % pairs` coefficients take one refinement more: a total of 580 leaves 390
    // extra, so 12 pairs get three and 177 get two.
    const int refinements = extra / pairs + (pair < extra % pairs ? 1 : 0);
    scans.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, 0, refinements});
    // With two refinements the first scan stops at bit 2, then scans 2 to 1 and 1 to 0 restore
    // full precision; each must continue where the last stopped.
    for (int bit = refinements; bit > 0; --bit) {
      scans.push_back(jpeg_scan_info{1, {component, 0, 0, 0}, k, k, bit, bit - 1});
    }
  }
  return scans;
}

}  // namespace

uint8_t RecipePixel(const JpegRecipe& recipe, int x, int y, int channel) {
  const uint32_t hash = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u) ^
                        (static_cast<uint32_t>(channel) * 83492791u) ^ (recipe.seed * 2654435761u);
  int value = channel * 70 + x * (channel + 1) + y * (5 - channel) + static_cast<int>(hash % 29);
  if ((x / 6 + y / 5 + channel) % 4 == 0) value += 110;
  // Sums above 255 wrap to dark values, which adds further sharp edges.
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
  // Needs in_color_space set, and resets the other parameters, so every override has to follow it.
  jpeg_set_defaults(&cinfo);  // writes the Adobe marker for CMYK
  jpeg_set_quality(&cinfo, recipe.quality, TRUE);
  if (recipe.storage == JpegStorage::Ycck) jpeg_set_colorspace(&cinfo, JCS_YCCK);
  if (recipe.storage == JpegStorage::StoredRgb) jpeg_set_colorspace(&cinfo, JCS_RGB);
  cinfo.arith_code = recipe.arithmetic ? TRUE : FALSE;
  // Comes after jpeg_set_colorspace, which assigns sampling factors itself. A luma_h of 0 leaves
  // them all alone, whatever luma_v holds.
  if (recipe.luma_h != 0) {
    cinfo.comp_info[0].h_samp_factor = recipe.luma_h;
    cinfo.comp_info[0].v_samp_factor = recipe.luma_v;
    for (int c = 1; c < recipe.components; ++c) {
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
  }
  // When this is above 0, libjpeg derives the interval from it and restart_mcus has no effect.
  cinfo.restart_in_rows = recipe.restart_rows;
  cinfo.restart_interval = static_cast<unsigned>(recipe.restart_mcus);
  if (recipe.progressive) jpeg_simple_progression(&cinfo);
  // Declared outside the branch because cinfo keeps a pointer into it until compression finishes.
  std::vector<jpeg_scan_info> script;
  if (recipe.scans > 0) {
    script = ScanScript(recipe.scans);
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }

  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
  if (!recipe.app1.empty()) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, recipe.app1.data(), static_cast<unsigned>(recipe.app1.size()));
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(recipe.width * recipe.components));
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < recipe.width; ++x) {
      for (int c = 0; c < recipe.components; ++c) {
        row[static_cast<std::size_t>(x * recipe.components + c)] =
            recipe.pixel != nullptr ? recipe.pixel(x, y, c) : RecipePixel(recipe, x, y, c);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress; the malloc'ed buffer is the
  // caller's to free, as jpeg_destroy_compress leaves it.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

JpegRecipe Recipe(int width, int height, int components, int luma_h, int luma_v, int restart_rows, int restart_mcus) {
  JpegRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.components = components;
  recipe.luma_h = luma_h;
  recipe.luma_v = luma_v;
  recipe.restart_rows = restart_rows;
  recipe.restart_mcus = restart_mcus;
  return recipe;
}

// Works on a copy; a positive `scans` still replaces the standard progression.
JpegRecipe Progressive(JpegRecipe recipe) {
  recipe.progressive = true;
  return recipe;
}

}  // namespace mosaic
