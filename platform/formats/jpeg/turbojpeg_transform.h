// What every lossless transform of a JPEG file with TurboJPEG (tjTransform) shares: its
// handle, destroyed on every path; its messages in the system's form; and a filter that
// stops a transform before it encodes coefficients no 8-bit picture has. The Huffman
// tables of a baseline file code an AC coefficient of at most 10 bits and a difference
// of two DC coefficients of at most 11, which every coefficient of 8-bit samples keeps
// to; a damaged file can decode to larger ones without a warning, and libjpeg-turbo's
// encoder then writes a file that does not decode.
#pragma once

#include <turbojpeg.h>

#include <string>

namespace mosaic {

struct TransformHandle {
  TransformHandle() = default;
  TransformHandle(const TransformHandle&) = delete;
  TransformHandle& operator=(const TransformHandle&) = delete;
  ~TransformHandle() {
    if (handle != nullptr) tjDestroy(handle);
  }
  tjhandle handle = tjInitTransform();
};

// TurboJPEG's message without the name of its function and the line feeds it may hold:
// "tjTransform(): To crop this JPEG image, x must be a multiple of 16\nand y ...\n".
std::string TransformMessage(const char* message);

// tjTransform's customFilter. The transform's `data` points to a bool, set when a
// coefficient is out of range (the transform then fails); the caller raises libjpeg's
// words for it, kCoefficientOutOfRange.
int RefuseCoefficientsOutOfRange(short* coefficients, tjregion array, tjregion plane, int component, int transform_index,
                                 tjtransform* transform);
inline constexpr const char* kCoefficientOutOfRange = "DCT coefficient out of range";

}  // namespace mosaic
