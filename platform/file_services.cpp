#include "file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>

#include "errors.h"

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Closes a descriptor on every path; Close() reports the result for files being written.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  // 0 on success, else the errno of close. The descriptor is gone either way.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Writes every byte, resuming after signals and short writes; 0 or the errno.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// The permissions a newly created file gets (0666 less the umask); mkstemp makes 0600.
// The umask can only be read by setting it; the system runs on one thread.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes the bytes to the open temporary file and closes it; 0 or the errno.
int FillTemporaryFile(FileDescriptor& file, std::span<const uint8_t> bytes) {
  if (int error = WriteAll(file.Get(), bytes); error != 0) return error;
  if (::fchmod(file.Get(), NewFileMode()) != 0) return errno;
  return file.Close();
}

}  // namespace

std::string ExtractFilePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CreateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) {
    throw EInOutError("Cannot create folder " + path + ": " + ErrnoText(errno));
  }
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const auto fail = [&path](int error) {
    return EInOutError("Cannot read file " + path + ": " + ErrnoText(error));
  };
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.Get() < 0) throw fail(errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) throw fail(errno);
  if (S_ISDIR(info.st_mode)) throw fail(EISDIR);

  std::vector<uint8_t> bytes;
  try {
    // The size is only a hint: the file may grow or shrink while it is read. One byte
    // more than the size lets the read that finds the end fit without growing.
    bytes.resize(S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    std::size_t used = 0;
    for (;;) {
      if (used == bytes.size()) bytes.resize(bytes.size() * 2);
      const ssize_t got = ::read(file.Get(), bytes.data() + used, bytes.size() - used);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw fail(errno);
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
    bytes.resize(used);
  } catch (const std::bad_alloc&) {
    throw fail(ENOMEM);
  } catch (const std::length_error&) {
    throw fail(EFBIG);
  }
  return bytes;
}

void WriteFileReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  const auto fail = [&path](int error) {
    return EFCreateError("Cannot create file " + path + ": " + ErrnoText(error));
  };
  // The temporary file sits in the same folder, so the rename never crosses file
  // systems and replaces the old file in one step. No fsync: the promise is about what
  // readers see, not about surviving a power cut.
  std::string temporary = ExtractFilePath(path) + ".mosaic-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.Get() < 0) throw fail(errno);

  int error = FillTemporaryFile(file, bytes);
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    throw fail(error);
  }
}

std::string CreateTemporaryBmpFile() {
  const char* environment = std::getenv("TMPDIR");
  std::string folder = environment != nullptr && *environment != '\0' ? environment : "/tmp";
  if (!folder.ends_with('/')) folder += '/';
  std::string path = folder + "mosaic-XXXXXX.bmp";
  // mkstemps creates the file with O_EXCL: an existing file is never taken over.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    throw EFCreateError("Cannot create a temporary file in " + folder + ": " + ErrnoText(errno));
  }
  ::close(fd);
  return path;
}

uint32_t GetTickCount() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  // The count wraps after 2^32 ms, like the system counter it stands in for.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}
