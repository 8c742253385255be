#include "platform/formats/tiff/tiff_handle.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <span>

#include "platform/base/errors.h"
#include "platform/system/file_reader.h"
#include "platform/system/file_replacer.h"

namespace mosaic {

namespace {

// The most libtiff may allocate at once for one handle (a strip's or a tile's buffer,
// a tag's array): what a reader decodes at a time is checked against the memory the
// cutting has before this, so the limit only stops a file that declares an absurd
// strip, tile or array from taking the memory before the reader sees it.
constexpr tmsize_t kMostAllocated = tmsize_t{256} << 20;

TiffHandle& HandleOf(thandle_t client) { return *static_cast<TiffHandle*>(client); }

tmsize_t ReadProc(thandle_t client, void* into, tmsize_t length) {
  return static_cast<tmsize_t>(HandleOf(client).ReadCallback(into, static_cast<std::size_t>(length)));
}
tmsize_t WriteProc(thandle_t client, void* from, tmsize_t length) {
  return static_cast<tmsize_t>(HandleOf(client).WriteCallback(from, static_cast<std::size_t>(length)));
}
toff_t SeekProc(thandle_t client, toff_t offset, int whence) { return HandleOf(client).SeekCallback(offset, whence); }
toff_t SizeProc(thandle_t client) { return HandleOf(client).SizeCallback(); }
int CloseProc(thandle_t) { return 0; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* client, const char* module, const char* format, va_list arguments) {
  HandleOf(client).Report(module, format, arguments);
  return 1;  // handled: libtiff's own handlers stay silent
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff prints what it reports before a handle exists (and what a handler left
// unhandled) to standard error through process-wide handlers; they are set to none
// once, before the first handle opens, and never changed again.
void SilenceProcessHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

}  // namespace

TiffHandle::TiffHandle(const FileReader& file) : reader_(&file) {
  Open("rm");  // "m": read through the callbacks, never a mapping of the file
  if (tiff_ == nullptr) Fail("not a TIFF file");
}

TiffHandle::TiffHandle(FileReplacer& file, bool big) : writer_(&file) {
  Open(big ? "w8m" : "wm");
  if (tiff_ == nullptr) Fail("libtiff refused to start the file");
}

TiffHandle::~TiffHandle() {
  if (tiff_ != nullptr) TIFFCleanup(tiff_);  // frees without writing anything more
}

void TiffHandle::Open(const char* mode) {
  SilenceProcessHandlers();
  const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (options == nullptr) return;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMostAllocated);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, this);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, this);
  tiff_ = TIFFClientOpenExt("picture", mode, this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                            UnmapProc, options.get());
}

void TiffHandle::Close() {
  TIFF* const tiff = tiff_;
  tiff_ = nullptr;
  if (writer_ == nullptr) {
    TIFFCleanup(tiff);
    return;
  }
  const bool written = TIFFWriteDirectory(tiff) != 0;
  TIFFCleanup(tiff);
  if (!written) Fail("its directory could not be written");
}

void TiffHandle::Fail(const std::string& otherwise) const {
  if (file_error_) std::rethrow_exception(file_error_);
  const std::string reason = message_.empty() ? otherwise : message_;
  if (writer_ != nullptr) throw EFCreateError("Cannot encode TIFF: " + reason);
  throw EInvalidGraphic("Cannot decode TIFF: " + reason);
}

void TiffHandle::Report(const char*, const char* format, va_list arguments) {
  if (!message_.empty()) return;  // the first error is the cause; the rest follow from it
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  message_ = text;
}

std::size_t TiffHandle::ReadCallback(void* into, std::size_t length) {
  if (reader_ == nullptr) return 0;  // libtiff reads nothing back of a file it writes
  try {
    const std::size_t got = reader_->ReadUpTo(position_, std::span<uint8_t>(static_cast<uint8_t*>(into), length));
    position_ += got;
    return got;
  } catch (...) {
    // A read that fails reads as the file's end to libtiff, which then reports that
    // the file is short; the file's own error is what the caller raises.
    if (!file_error_) file_error_ = std::current_exception();
    return 0;
  }
}

std::size_t TiffHandle::WriteCallback(const void* from, std::size_t length) {
  if (writer_ == nullptr) return 0;
  try {
    const std::span<const uint8_t> piece(static_cast<const uint8_t*>(from), length);
    writer_->WriteAt(position_, std::span<const std::span<const uint8_t>>(&piece, 1));
  } catch (...) {
    if (!file_error_) file_error_ = std::current_exception();
    return 0;
  }
  position_ += length;
  written_size_ = std::max(written_size_, position_);
  return length;
}

uint64_t TiffHandle::SeekCallback(uint64_t offset, int whence) {
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = position_;
  if (whence == SEEK_END) base = SizeCallback();
  if (offset > std::numeric_limits<uint64_t>::max() - base) return static_cast<uint64_t>(-1);
  position_ = base + offset;
  return position_;
}

uint64_t TiffHandle::SizeCallback() const { return reader_ != nullptr ? reader_->Size() : written_size_; }

}  // namespace mosaic
