#include "cli/translation.h"

#include <unistd.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mosaic {

namespace {

// The folder of the catalogues: MOSAIC_LOCALE_FROM_BINARY from the executable's own
// folder (so an installed copy and one in the build tree each find their own), or the
// installed folder when /proc cannot say where the executable is.
std::string LocaleFolder() {
  std::vector<char> path(4096);
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return MOSAIC_INSTALLED_LOCALE_FOLDER;
  const std::string executable(path.data(), static_cast<std::size_t>(length));
  return executable.substr(0, executable.find_last_of('/') + 1) + MOSAIC_LOCALE_FROM_BINARY;
}

}  // namespace

void UseTranslations() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(kTextDomain, LocaleFolder().c_str());
}

std::string Formatted(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace mosaic
