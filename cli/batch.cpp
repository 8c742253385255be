#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>

#include "cli/failure_line.h"
#include "cli/picture_cut.h"
#include "cli/progress_line.h"
#include "cli/shell_quoting.h"
#include "cli/texts.h"
#include "cli/translation.h"
#include "platform/formats/kinds.h"
#include "platform/system/stop_signals.h"
#include "platform/system/target_folder.h"
#include "platform/system/usable_cores.h"
#include "platform/system/worker_threads.h"

namespace mosaic {

namespace {

// The name of a picture's folder in a batch: its file name (after the last "/", so it
// holds none) without the extension. A stem that is empty, "." or "..", which would be
// no folder of its own or the one above, gives way to the whole file name: ".jpg",
// "..jpg" and "...jpg" get folders of those names. "" is returned for a file name that
// is itself empty, "." or "..", which names no picture file. Every other name is one
// folder inside the output folder.
std::string FolderNameOf(const std::string& path) {
  const auto is_no_folder_of_its_own = [](const std::string& name) {
    return name.empty() || name == "." || name == "..";
  };
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (is_no_folder_of_its_own(name)) return "";
  const std::string extension = ExtensionOf(name);
  const std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  return is_no_folder_of_its_own(stem) ? name : stem;
}

std::string WithSlash(const std::string& folder) { return folder.ends_with('/') ? folder : folder + "/"; }

}  // namespace

std::vector<std::string> PictureFolders(const std::string& output, const std::vector<std::string>& pictures) {
  if (pictures.size() == 1) return {WithSlash(output)};
  std::vector<std::string> folders;
  std::map<std::string, std::string> owner;  // folder -> the picture it is for
  for (const std::string& picture : pictures) {
    const std::string name = FolderNameOf(picture);
    if (name.empty()) throw UsageError(Formatted(_("%s names no picture file"), ShellQuoted(picture, true).c_str()));
    folders.push_back(WithSlash(output) + name + "/");
    const auto [at, fresh] = owner.emplace(folders.back(), picture);
    if (!fresh) {
      throw UsageError(Formatted(_("%s and %s would share the folder %s"), ShellQuoted(at->second, true).c_str(),
                                 ShellQuoted(picture, true).c_str(), ShellQuoted(folders.back(), true).c_str()));
    }
  }
  return folders;
}

int RunBatch(const CutArguments& arguments) {
  const std::vector<std::string> folders = PictureFolders(arguments.output, arguments.pictures);
  const std::size_t count = arguments.pictures.size();
  const int cores = UsableCores();
  const int jobs = static_cast<int>(std::min<std::size_t>(arguments.jobs > 0 ? arguments.jobs : cores, count));
  // Read once, before any thread starts.
  ProgressLine progress(!arguments.quiet && ProgressLine::TerminalTakesLine(), count);

  PictureCut cut;
  cut.columns = arguments.columns;
  cut.rows = arguments.rows;
  cut.tile = arguments.tile;
  cut.names = arguments.names;
  cut.kind = arguments.format;
  cut.overwrite = arguments.overwrite;
  cut.threads = std::max(1, cores / jobs);

  // Every picture's folder has the same parent; what a failed batch made above it goes.
  const FoldersMadeAbove made(folders.front());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    // A stop signal leaves the pictures not begun.
    for (std::size_t i; StopSignal() == 0 && (i = next++) < count;) {
      const std::string& picture = arguments.pictures[i];
      PictureCut own = cut;
      own.on_grid = [&progress, i](int64_t fragments) { progress.GridKnown(i, fragments); };
      own.on_fragment = [&progress, i] { progress.FragmentWritten(i); };
      own.on_notice = [&progress](const std::string& line) {
        progress.Report(std::string(kProgramName) + ": " + line);
      };
      try {
        CutPictureInto(picture, folders[i], own);
      } catch (const EStopped&) {
        // Stopped, not failed: the process ends by the signal, and says nothing more.
      } catch (const std::exception& error) {
        failed = true;
        progress.Report(FailureLine(picture, error));
      }
      progress.PictureDone(i);
    }
  };
  RunTogether(jobs, work);
  return failed ? 1 : 0;
}

}  // namespace mosaic
