#include "sample_files.h"

#include <fstream>
#include <stdexcept>

std::string WriteSampleFile(const QTemporaryDir& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("Cannot write sample file " + path);
  return path;
}

TColor ColorAt(const PixelBuffer& pixels, int32_t x, int32_t y) {
  const uint8_t* p = pixels.Row(y) + 3 * x;
  return RGB(p[2], p[1], p[0]);
}

uint8_t AlphaAt(const PixelBuffer& pixels, int32_t x, int32_t y) {
  if (pixels.alpha.empty()) return 255;
  return pixels
      .alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.width) + static_cast<std::size_t>(x)];
}
