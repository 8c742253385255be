// One libjpeg decompressor with the system's error hooks: fatal errors and warnings
// that mean damaged data jump back with libjpeg's message instead of printing or
// patching over the damage. Shared by the one-thread decode and the decode in bands.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include <jpeglib.h>

#include "platform/graphics/pixel_buffer.h"

namespace mosaic {

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX + 64];
};

// The libjpeg decompressor and its hooks, destroyed on every path.
class JpegSession {
 public:
  JpegSession() = default;
  JpegSession(const JpegSession&) = delete;
  JpegSession& operator=(const JpegSession&) = delete;
  ~JpegSession() { jpeg_destroy_decompress(&cinfo); }

  // Zeroed, so that destroying a decompressor whose creation failed frees nothing.
  jpeg_decompress_struct cinfo{};
  JpegErrorManager errors{};
  jpeg_progress_mgr progress{};
  // One row in libjpeg's colours (CMYK) or a row that is dropped, taken from the
  // decompressor's pool at the first need and kept for every later call: a pool frees
  // nothing before the decompression ends, so a row taken per call would pile up.
  JSAMPARRAY scratch = nullptr;
};

// Gives a compressor the same fatal-error hook (a jump back to errors.jump with
// libjpeg's message in errors.message); its warnings are dropped. Call before
// jpeg_create_compress.
void UseErrorHooks(jpeg_compress_struct& cinfo, JpegErrorManager& errors);

// Each function below returns false after a libjpeg error, its message in
// session.errors.message.

// Creates the decompressor with the hooks and the memory limit.
bool CreateSession(JpegSession& session);

// Reads the header of a whole file held in memory and chooses the output colours.
bool ReadFileHeader(JpegSession& session, std::span<const uint8_t> file);

// The same from the source already set.
bool ReadSessionHeader(JpegSession& session);

// Starts the decompression (after the header).
bool StartSession(JpegSession& session);

// Instead: reads every coefficient of the picture (after the header) into the
// decompressor's arrays, which stay valid until the session is destroyed.
bool ReadSessionCoefficients(JpegSession& session, jvirt_barray_ptr*& arrays);

// Where kept rows go: the first kept row at `top`, each next one `stride` bytes on (at
// least the picture's width * 3), so rows can land inside a wider buffer or a band of
// a picture.
struct RowDestination {
  uint8_t* top = nullptr;
  std::size_t stride = 0;
};

// The rows of the session's picture from `first` up to `end` go to `into`; the rows
// above `first` that are not yet decoded are decoded and dropped. `finish` reads on to
// the end marker, so that damage after the last row also counts. Called again with the
// next span, it goes on where the last call stopped.
struct RowSpan {
  int32_t first = 0;
  int32_t end = 0;
  bool finish = true;
};
bool ReadSessionRows(JpegSession& session, RowDestination into, RowSpan rows);

}  // namespace mosaic
