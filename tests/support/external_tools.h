// Running the general image tools of the distribution (djpeg, jpegtran, ImageMagick's
// convert) from tests, as independent references, and reading the PNM pictures they
// write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mosaic {

// Runs the program args[0] (found on PATH) with the rest as its arguments, standard
// output and error left as they are; true when it exits with status 0.
bool RunTool(const std::vector<std::string>& args);

// A binary PNM picture (P6, or P5 widened to three equal bytes) as blue-green-red rows.
struct PnmPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgr;  // empty when the file is not such a picture
};
PnmPicture ReadPnm(const std::string& path);

}  // namespace mosaic
