#include "platform/formats/jpeg/jpeg_crop.h"

#include <turbojpeg.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/formats/jpeg/jpeg_session.h"
#include "platform/formats/jpeg/turbojpeg_transform.h"

namespace mosaic {

namespace {

int64_t RoundUp(int64_t value, int64_t step) { return (value + step - 1) / step * step; }

}  // namespace

void JpegFileBytes::Free::operator()(unsigned char* data) const { tjFree(data); }

JpegLayout ReadJpegLayout(std::span<const uint8_t> file) {
  JpegSession session;
  if (!CreateSession(session) || !ReadFileHeader(session, file)) throw EInvalidGraphic(session.errors.message);
  const jpeg_decompress_struct& cinfo = session.cinfo;
  JpegLayout layout;
  layout.head_bytes = cinfo.src->next_input_byte - file.data();
  layout.width = static_cast<int32_t>(cinfo.image_width);
  layout.height = static_cast<int32_t>(cinfo.image_height);
  // A single component is stored block by block whatever its sampling factors say;
  // several are interleaved in units of the largest factors.
  if (cinfo.num_components > 1) {
    layout.block_width = DCTSIZE * cinfo.max_h_samp_factor;
    layout.block_height = DCTSIZE * cinfo.max_v_samp_factor;
  }
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    layout.coefficient_bytes += RoundUp(component.width_in_blocks, component.h_samp_factor) *
                                RoundUp(component.height_in_blocks, component.v_samp_factor) *
                                static_cast<int64_t>(sizeof(JBLOCK));
  }
  return layout;
}

std::vector<JpegFileBytes> CropJpeg(std::span<const uint8_t> file, std::span<const CropRectangle> rectangles) {
  std::vector<tjtransform> transforms(rectangles.size());
  bool out_of_range = false;
  for (std::size_t i = 0; i < rectangles.size(); ++i) {
    const CropRectangle& r = rectangles[i];
    transforms[i] = tjtransform{};
    transforms[i].r = tjregion{r.x, r.y, r.width, r.height};
    transforms[i].op = TJXOP_NONE;
    transforms[i].options = TJXOPT_CROP;
    transforms[i].data = &out_of_range;
    transforms[i].customFilter = RefuseCoefficientsOutOfRange;
  }
  std::vector<unsigned char*> outputs(rectangles.size(), nullptr);
  std::vector<unsigned long> sizes(rectangles.size(), 0);
  TransformHandle transformer;
  if (transformer.handle == nullptr) {
    throw EInvalidGraphic("Cannot start the JPEG transform: " + TransformMessage(tjGetErrorStr2(nullptr)));
  }
  // A warning means damaged data that libjpeg would patch over; a lossless cut takes
  // none of it.
  const int failed = tjTransform(transformer.handle, file.data(), static_cast<unsigned long>(file.size()),
                                 static_cast<int>(transforms.size()), outputs.data(), sizes.data(), transforms.data(),
                                 TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
  std::vector<JpegFileBytes> files;
  files.reserve(rectangles.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) files.emplace_back(outputs[i], sizes[i]);
  // libjpeg's own words for such a coefficient.
  if (out_of_range) throw EInvalidGraphic(kCoefficientOutOfRange);
  if (failed != 0) throw EInvalidGraphic(TransformMessage(tjGetErrorStr2(transformer.handle)));
  return files;
}

}  // namespace mosaic
