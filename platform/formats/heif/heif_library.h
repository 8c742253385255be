// libheif, loaded when the first HEIF or AVIF picture is read rather than when a
// program starts: it brings the HEVC and AV1 codecs (libx265, libaom, libdav1d,
// libde265), tens of megabytes of code that every run of mosaic-cut would otherwise
// map, and fail to map under a small address-space limit, for pictures of other kinds.
#pragma once

#include <libheif/heif.h>

namespace mosaic {

// The functions of libheif the HEIF reader calls, named without their "heif_".
struct HeifLibrary {
  decltype(&::heif_context_alloc) context_alloc = nullptr;
  decltype(&::heif_context_free) context_free = nullptr;
  decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
  decltype(&::heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy = nullptr;
  decltype(&::heif_context_set_max_decoding_threads) context_set_max_decoding_threads = nullptr;
  decltype(&::heif_decode_image) decode_image = nullptr;
  decltype(&::heif_decoding_options_alloc) decoding_options_alloc = nullptr;
  decltype(&::heif_decoding_options_free) decoding_options_free = nullptr;
  decltype(&::heif_image_get_height) image_get_height = nullptr;
  decltype(&::heif_image_get_plane) image_get_plane = nullptr;
  decltype(&::heif_image_get_width) image_get_width = nullptr;
  decltype(&::heif_image_handle_get_color_profile_type) image_handle_get_color_profile_type = nullptr;
  decltype(&::heif_image_handle_get_height) image_handle_get_height = nullptr;
  decltype(&::heif_image_handle_get_luma_bits_per_pixel) image_handle_get_luma_bits_per_pixel = nullptr;
  decltype(&::heif_image_handle_get_raw_color_profile) image_handle_get_raw_color_profile = nullptr;
  decltype(&::heif_image_handle_get_raw_color_profile_size) image_handle_get_raw_color_profile_size = nullptr;
  decltype(&::heif_image_handle_get_width) image_handle_get_width = nullptr;
  decltype(&::heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel = nullptr;
  decltype(&::heif_image_handle_release) image_handle_release = nullptr;
  decltype(&::heif_image_release) image_release = nullptr;
};

// libheif's functions, loaded (from libheif.so.1) at the first call and kept to the end
// of the process; raises EInvalidGraphic "Cannot decode HEIF: libheif cannot be
// loaded: reason" when it is not installed or cannot be mapped, at every call.
const HeifLibrary& Heif();

}  // namespace mosaic
