// libtiff handles over the system's own file types, with libtiff's messages kept
// instead of printed: a handle reads a FileReader at the offsets libtiff asks for
// (pread, so each thread's handle reads on its own) or writes a FileReplacer at them,
// and the first error libtiff reports on it becomes the text of the exception its
// caller raises. libtiff's process-wide handlers, which print to standard error, are
// silenced once, before the first handle is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <tiffio.h>

namespace mosaic {

class FileReader;
class FileReplacer;

// One TIFF handle and what its callbacks share: the file, the position libtiff is at,
// the first error. Not for two threads at once; a reader on several threads opens a
// handle for each.
class TiffHandle {
 public:
  // Opens `file` (outliving the handle) for reading; raises EInvalidGraphic
  // "Cannot decode TIFF: reason" when libtiff refuses its header or first directory.
  explicit TiffHandle(const FileReader& file);
  // Opens a new file written into `file` (outliving the handle) at the offsets libtiff
  // writes; BigTIFF when `big`. Raises EFCreateError "Cannot encode TIFF: reason".
  TiffHandle(FileReplacer& file, bool big);
  ~TiffHandle();
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return tiff_; }
  // Raises the error of a libtiff call that failed on this handle: the file's own error
  // when reading or writing it failed (EInOutError, EFCreateError), else
  // EInvalidGraphic "Cannot decode TIFF: reason" (reading) or EFCreateError
  // "Cannot encode TIFF: reason" (writing) with libtiff's first message, or `otherwise`
  // when it gave none.
  [[noreturn]] void Fail(const std::string& otherwise) const;
  // Closes the handle; for a written file, writes its directory first. Raises as Fail.
  void Close();

  // libtiff's callbacks (a C interface: they are reached through the handle's
  // pointer); public so that the file-local callback table can name them.
  std::size_t ReadCallback(void* into, std::size_t length);
  std::size_t WriteCallback(const void* from, std::size_t length);
  uint64_t SeekCallback(uint64_t offset, int whence);
  uint64_t SizeCallback() const;
  void Report(const char* module, const char* format, va_list arguments);

 private:
  void Open(const char* mode);

  const FileReader* reader_ = nullptr;
  FileReplacer* writer_ = nullptr;
  uint64_t position_ = 0;
  uint64_t written_size_ = 0;  // the end of the written file so far
  std::string message_;
  std::exception_ptr file_error_;
  TIFF* tiff_ = nullptr;
};

}  // namespace mosaic
