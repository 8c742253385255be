// make-bench-fixtures WIDTH HEIGHT > picture.ppm
// make-bench-fixtures WIDTH HEIGHT picture.bmp
//
// Writes a photo-like test picture as a binary PPM to standard output, or as a 24-bit
// BMP file (each row written at its place, bottom-up, so that a picture larger than
// memory needs none of it held): smooth colour
// gradients, flat shapes with hard edges, and fine noise, so that a JPEG of it costs
// about what a photograph of the same size costs to decode. The content is laid out in
// coordinates relative to the picture's size and the noise has a fixed seed, so the
// same size always gives the same bytes and every size looks alike.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// xorshift64*: small, fast and the same on every machine.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

struct Shape {
  double cx, cy, rx, ry;  // centre and radii, relative to the picture's size
  bool ellipse;
  double rgb[3];
  double opacity;
};

uint8_t Clamp(double value) {
  return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : std::lround(value));
}

void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The rows of a BMP file: its headers first, then each row (turned from RGB to BGR and
// padded to 4 bytes) at its offset from the bottom.
class BmpOutput {
 public:
  BmpOutput(const char* path, long width, long height)
      : fd_(open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)), width_(width), height_(height),
        row_bytes_((width * 3 + 3) / 4 * 4), row_(static_cast<std::size_t>(row_bytes_), 0) {
    if (fd_ < 0) std::perror(path), std::exit(1);
    uint8_t head[54] = {'B', 'M'};
    const uint64_t data = static_cast<uint64_t>(row_bytes_) * static_cast<uint64_t>(height);
    Put32(head + 2, static_cast<uint32_t>(54 + data));
    Put32(head + 10, 54);
    Put32(head + 14, 40);
    Put32(head + 18, static_cast<uint32_t>(width));
    Put32(head + 22, static_cast<uint32_t>(height));
    head[26] = 1;
    head[28] = 24;
    Put32(head + 34, static_cast<uint32_t>(data));
    Write(head, sizeof head, 0);
  }
  void Row(long y, const std::vector<uint8_t>& rgb) {
    for (long x = 0; x < width_; ++x) {
      row_[x * 3] = rgb[x * 3 + 2];
      row_[x * 3 + 1] = rgb[x * 3 + 1];
      row_[x * 3 + 2] = rgb[x * 3];
    }
    Write(row_.data(), row_.size(), 54 + static_cast<off_t>(height_ - 1 - y) * row_bytes_);
  }
  bool Close() { return close(fd_) == 0; }

 private:
  void Write(const uint8_t* bytes, std::size_t size, off_t at) {
    if (pwrite(fd_, bytes, size, at) != static_cast<ssize_t>(size)) std::perror("pwrite"), std::exit(1);
  }
  int fd_;
  long width_, height_, row_bytes_;
  std::vector<uint8_t> row_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT [picture.bmp] (else a PPM on standard output)\n", argv[0]);
    return 2;
  }
  const long width = std::atol(argv[1]);
  const long height = std::atol(argv[2]);
  if (width < 1 || height < 1 || width > 65500 || height > 65500) {
    std::fprintf(stderr, "make-bench-fixtures: sizes must be 1 to 65500\n");
    return 2;
  }

  Random random{0x9E3779B97F4A7C15ULL};
  std::vector<Shape> shapes(48);
  for (Shape& shape : shapes) {
    shape = {random.Unit(), random.Unit(), 0.02 + 0.15 * random.Unit(), 0.02 + 0.15 * random.Unit(),
             random.Next() % 2 == 0, {255 * random.Unit(), 255 * random.Unit(), 255 * random.Unit()},
             0.5 + 0.5 * random.Unit()};
  }

  // The gradients are sums of products of a function of x and one of y, tabulated once.
  constexpr double kPi = 3.14159265358979323846;
  std::vector<double> column_wave[3], column_slope[3];
  for (int c = 0; c < 3; ++c) {
    column_wave[c].resize(width);
    column_slope[c].resize(width);
    for (long x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width;
      column_wave[c][x] = std::sin(2 * kPi * (1.5 + c * 0.7) * u + c);
      column_slope[c][x] = 90.0 * u * (c == 1 ? -1 : 1);
    }
  }

  BmpOutput* bmp = argc == 4 ? new BmpOutput(argv[3], width, height) : nullptr;
  if (bmp == nullptr) std::printf("P6\n%ld %ld\n255\n", width, height);
  std::vector<double> row(width * 3);
  std::vector<uint8_t> bytes(width * 3);
  for (long y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    for (int c = 0; c < 3; ++c) {
      const double row_wave = 50.0 * std::cos(2 * kPi * (1.0 + c * 0.4) * v - c);
      const double base = 100.0 + 60.0 * v * (c == 2 ? -1 : 1);
      for (long x = 0; x < width; ++x)
        row[x * 3 + c] = base + column_slope[c][x] + row_wave * column_wave[c][x];
    }
    for (const Shape& shape : shapes) {
      const double dy = (v - shape.cy) / shape.ry;
      if (dy < -1 || dy > 1) continue;
      const double half = shape.ellipse ? shape.rx * std::sqrt(1 - dy * dy) : shape.rx;
      const long x0 = std::lround((shape.cx - half) * width);
      const long x1 = std::lround((shape.cx + half) * width);
      for (long x = x0 < 0 ? 0 : x0; x < x1 && x < width; ++x)
        for (int c = 0; c < 3; ++c)
          row[x * 3 + c] += shape.opacity * (shape.rgb[c] - row[x * 3 + c]);
    }
    for (long i = 0; i < width * 3; ++i) {
      const uint64_t bits = random.Next();
      const double noise = static_cast<double>(bits & 0xF) + static_cast<double>((bits >> 4) & 0xF) - 15.0;
      bytes[i] = Clamp(row[i] + noise * 1.5);
    }
    if (bmp != nullptr) {
      bmp->Row(y, bytes);
    } else {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
  }
  if (bmp != nullptr) return bmp->Close() ? 0 : 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
