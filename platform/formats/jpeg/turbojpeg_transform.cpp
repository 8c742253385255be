/*
 * Shortens TurboJPEG's error text to one line, and stops a transform whose coefficients are out of
 * range by returning an error from the filter that sees them before they are coded.
 */
#include "platform/formats/jpeg/turbojpeg_transform.h"

#include <cstddef>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>

#include <jpeglib.h>

namespace mosaic {

std::string TransformMessage(const char* message) {
  std::string text(message);
  if (text.starts_with("tjTransform(): ")) text.erase(0, 15);
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int RefuseCoefficientsOutOfRange(short* coefficients, tjregion array, tjregion, int, int, tjtransform* transform) {
  const std::size_t count = static_cast<std::size_t>(array.w) * static_cast<std::size_t>(array.h);
  bool out_of_range = false;
  for (std::size_t i = 0; i < count; ++i) {
    const int value = coefficients[i];
    // Each block has 64 coefficients, DC first: i = 64 may be -1024, i = 65 only -1023.
    const int lowest = i % DCTSIZE2 == 0 ? -1024 : -1023;
    out_of_range |= value < lowest || value > 1023;
  }
  if (!out_of_range) return 0;
  *static_cast<bool*>(transform->data) = true;
  return -1;
}

}  // namespace mosaic
