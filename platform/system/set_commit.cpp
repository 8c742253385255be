#include "platform/system/set_commit.h"

#include <cerrno>
#include <cstdio>

#include "platform/base/errors.h"
#include "platform/system/errno_text.h"

namespace mosaic {

// Each file is renamed to its name in turn; the first that cannot be stops the commit.
void CommitSet(const std::string& staging_folder, const std::string& target_folder,
               const std::vector<std::string>& names, const std::vector<std::string>& /*displaced*/,
               const std::string& /*aside_folder*/) {
  for (const std::string& name : names) {
    const std::string target = target_folder + name;
    if (std::rename((staging_folder + name).c_str(), target.c_str()) != 0) {
      throw EFCreateError("Cannot create file " + target + ": " + ErrnoText(errno));
    }
  }
}

}  // namespace mosaic
