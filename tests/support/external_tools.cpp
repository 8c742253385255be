/*
 * Starts a program and waits for it to end, and separately turns a PNM file into blue-green-red
 * bytes. Failures come back as values: false from RunTool, an empty picture from ReadPnm for a
 * header or size that does not fit.
 */
#include "support/external_tools.h"

#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "support/temp_folder.h"

extern char** environ;

namespace mosaic {

bool RunTool(const std::vector<std::string>& args) {
  // posix_spawnp takes non-const char pointers, so argv points into these copies, which must
  // outlive the call. The list needs at least the program's name, or argv[0] is null.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
         waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PnmPicture ReadPnm(const std::string& path) {
  const std::vector<unsigned char> pnm = FileBytes(path);
  std::istringstream header(std::string(pnm.begin(), pnm.end()));
  std::string magic;
  int max_value = 0;
  PnmPicture picture;
  header >> magic >> picture.width >> picture.height >> max_value;
  if (!header || (magic != "P6" && magic != "P5") || max_value != 255) return {};
  // Reading max_value stops right after its last digit, so one step passes the blank that ends the
  // header. Skipping more would lose pixel bytes that happen to look like blanks.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;  // one blank
  const std::size_t channels = magic == "P6" ? 3 : 1;
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  if (pnm.size() != start + pixels * channels) return {};
  picture.bgr.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    // P6 stores red first, so 2 - c reverses the order; for P5 the offset stays 0 and the one grey
    // byte is read three times.
    for (std::size_t c = 0; c < 3; ++c) picture.bgr[i * 3 + c] = pnm[start + i * channels + (channels == 3 ? 2 - c : 0)];
  }
  return picture;
}

}  // namespace mosaic
