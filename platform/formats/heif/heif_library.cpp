/*
 * Binds libheif at run time, so that a program using the reader needs the library only once a HEIF
 * or AVIF picture is read. The first call of Heif() opens the shared object and looks up its
 * functions by name into a table of pointers. A failure is kept as text beside the table, and
 * every call tests that text before it hands the table out, so callers need not check the pointers
 * for null.
 */
#include "platform/formats/heif/heif_library.h"

#include <dlfcn.h>

#include <string>

#include "platform/base/errors.h"

namespace mosaic {

namespace {

// The library's soname of Debian 12's libheif1.
constexpr const char* kHeifSoname = "libheif.so.1";

// While `error` is not empty, `library` may hold null pointers, so it must not be called through.
struct Loaded {
  HeifLibrary library;
  std::string error;  // empty once every function is found
};

// A function of the library by its name; one not found (a libheif older than the
// reader's) is the library's error.
template <typename Function>
void Load(void* handle, const char* name, Function& into, std::string& error) {
  // The cast takes its type from the field and nothing compares it with `name`: a name paired with
  // the wrong field compiles, then calls the wrong function.
  into = reinterpret_cast<Function>(dlsym(handle, name));
  // A hit leaves `error` alone, so an earlier miss survives later hits; of several misses, the
  // last is reported.
  if (into == nullptr) error = std::string(kHeifSoname) + " has no function " + name;
}

// Returns failures instead of throwing: an exception would leave the static in Heif()
// uninitialised, and the next call would load again.
Loaded LoadLibrary() {
  Loaded loaded;
  // RTLD_NOW resolves undefined functions here, where a failure can still be reported, rather than
  // at a first call in mid-decode.
  void* handle = dlopen(kHeifSoname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, from which a std::string cannot be built.
    const char* reason = dlerror();
    loaded.error = reason != nullptr ? reason : kHeifSoname;
    return loaded;
  }
  HeifLibrary& library = loaded.library;
    // A field added to HeifLibrary needs its line here: without one it stays null and no error is
    // set.
    Load(handle, "heif_context_alloc", library.context_alloc, loaded.error);
    Load(handle, "heif_context_free", library.context_free, loaded.error);
    Load(handle, "heif_context_get_primary_image_handle", library.context_get_primary_image_handle, loaded.error);
    Load(handle, "heif_context_read_from_memory_without_copy", library.context_read_from_memory_without_copy, loaded.error);
    Load(handle, "heif_context_set_max_decoding_threads", library.context_set_max_decoding_threads, loaded.error);
    Load(handle, "heif_decode_image", library.decode_image, loaded.error);
    Load(handle, "heif_decoding_options_alloc", library.decoding_options_alloc, loaded.error);
    Load(handle, "heif_decoding_options_free", library.decoding_options_free, loaded.error);
    Load(handle, "heif_image_get_height", library.image_get_height, loaded.error);
    Load(handle, "heif_image_get_plane", library.image_get_plane, loaded.error);
    Load(handle, "heif_image_get_width", library.image_get_width, loaded.error);
    Load(handle, "heif_image_handle_get_color_profile_type", library.image_handle_get_color_profile_type, loaded.error);
    Load(handle, "heif_image_handle_get_height", library.image_handle_get_height, loaded.error);
    Load(handle, "heif_image_handle_get_luma_bits_per_pixel", library.image_handle_get_luma_bits_per_pixel, loaded.error);
    Load(handle, "heif_image_handle_get_raw_color_profile", library.image_handle_get_raw_color_profile, loaded.error);
    Load(handle, "heif_image_handle_get_raw_color_profile_size", library.image_handle_get_raw_color_profile_size, loaded.error);
    Load(handle, "heif_image_handle_get_width", library.image_handle_get_width, loaded.error);
    Load(handle, "heif_image_handle_has_alpha_channel", library.image_handle_has_alpha_channel, loaded.error);
    Load(handle, "heif_image_handle_release", library.image_handle_release, loaded.error);
    Load(handle, "heif_image_release", library.image_release, loaded.error);
  return loaded;
}

}  // namespace

const HeifLibrary& Heif() {
  // Loaded once, on whichever thread reads the first HEIF picture; never unloaded.
  static const Loaded loaded = LoadLibrary();
  if (!loaded.error.empty()) throw EInvalidGraphic("Cannot decode HEIF: libheif cannot be loaded: " + loaded.error);
  return loaded.library;
}

}  // namespace mosaic
