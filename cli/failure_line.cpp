#include "cli/failure_line.h"

#include <new>

#include "cli/one_line.h"
#include "cli/shell_quoting.h"
#include "cli/texts.h"
#include "cli/translation.h"
#include "platform/base/errors.h"

namespace mosaic {

namespace {

// The actions of the platform's errors about one path, for the catalogue: they are
// translated here, where they are printed, and the windows keep their texts.
[[maybe_unused]] constexpr const char* kPathActions[] = {
    N_("Cannot read file"), N_("Cannot create file"), N_("Cannot create folder"), N_("Cannot write into folder"),
    N_("Cannot create a temporary file in"), N_("Cannot replace file"), N_("Cannot read folder"),
};

std::string MessageOf(const std::string& picture, const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) return _("Not enough memory");
  const auto* named = dynamic_cast<const Exception*>(&error);
  if (named == nullptr || named->Path().empty()) return OneLine(error.what());
  const std::string action = _(named->Action().c_str());
  if (named->Path() == picture) return OneLine(action + ": " + named->Reason());
  return OneLine(action + " " + ShellQuoted(named->Path()) + ": " + named->Reason());
}

}  // namespace

std::string FailureLine(const std::string& picture, const std::exception& error) {
  return std::string(kProgramName) + ": " + ShellQuoted(picture) + ": " + MessageOf(picture, error);
}

}  // namespace mosaic
