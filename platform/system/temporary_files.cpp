#include "platform/system/temporary_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"

namespace mosaic {

std::string CreateTemporaryBmpFile() {
  const char* environment = std::getenv("TMPDIR");
  std::string folder = environment != nullptr && *environment != '\0' ? environment : "/tmp";
  if (!folder.ends_with('/')) folder += '/';
  std::string path = folder + "mosaic-XXXXXX.bmp";
  // mkstemps creates the file with O_EXCL: an existing file is never taken over.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    throw EFCreateError("Cannot create a temporary file in", folder, ErrnoText(errno));
  }
  ::close(fd);
  return path;
}

}  // namespace mosaic
