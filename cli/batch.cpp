#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "cli/failure_line.h"
#include "cli/picture_cut.h"
#include "cli/progress_line.h"
#include "cli/shell_quoting.h"
#include "cli/texts.h"
#include "cli/translation.h"
#include "core/cut_manifest.h"
#include "platform/base/errors.h"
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

// The manifest's bytes for the pictures that were cut, in the order of the command
// line. One picture gives its own object; several give one file for the batch, whose
// "pictures" list only the pictures that were cut, so a script reads a single file
// and finds there exactly the fragments on disk.
std::string ManifestBytes(const ManifestFile& file, const std::vector<std::unique_ptr<ManifestPicture>>& records,
                          bool batch) {
  std::vector<ManifestPicture> cut;
  for (const auto& record : records) {
    if (record) cut.push_back(*record);
  }
  return file.Format() == ManifestFormat::Csv ? CsvManifest(cut) : JsonManifest(cut, batch);
}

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
  // Its hidden file is made first: a manifest that cannot be written refuses the
  // batch before any picture is cut.
  std::unique_ptr<ManifestFile> manifest;
  try {
    if (!arguments.manifest.empty()) manifest = std::make_unique<ManifestFile>(arguments.manifest);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", FailureLine(arguments.manifest, error).c_str());
    return 1;
  }
  // Each picture's record is made by the thread that cuts it, in its own slot.
  std::vector<std::unique_ptr<ManifestPicture>> records(count);
  const int cores = UsableCores();
  const int jobs = static_cast<int>(std::min<std::size_t>(arguments.jobs > 0 ? arguments.jobs : cores, count));
  // Read once, before any thread starts.
  ProgressLine progress(!arguments.quiet && ProgressLine::TerminalTakesLine(), count);

  PictureCut cut;
  cut.columns = arguments.columns;
  cut.rows = arguments.rows;
  cut.tile = arguments.tile;
  cut.grid = arguments.grid;
  cut.names = arguments.names;
  cut.kind = arguments.format;
  cut.background = arguments.background;
  cut.reading.page = arguments.page;
  cut.overwrite = arguments.overwrite;
  cut.threads = std::max(1, cores / jobs);
  cut.preview = arguments.preview;
  cut.preview_size = arguments.preview_size;
  cut.dry_run = arguments.dry_run;
  cut.auto_orient = arguments.auto_orient;
  cut.tell_orientation = !arguments.quiet;

  // Every picture's folder has the same parent; what a failed batch made above it goes.
  // A dry run makes none.
  const std::unique_ptr<FoldersMadeAbove> made =
      arguments.dry_run ? nullptr : std::make_unique<FoldersMadeAbove>(folders.front());
  std::atomic<bool> failed{false};
  // Cuts picture `i`; false when it was refused for memory and `may_wait` lets it wait
  // to be cut again, alone.
  const auto cut_one = [&](std::size_t i, const PictureCut& with, bool may_wait) {
    const std::string& picture = arguments.pictures[i];
    bool ended = false;  // cut, failed or stopped: never to be cut again
    bool untold = false;  // failed, and its line not yet written
    try {
      PictureCut own = with;
      own.on_grid = [&progress, i](int64_t fragments) { progress.GridKnown(i, fragments); };
      own.on_fragment = [&progress, i] { progress.FragmentWritten(i); };
      own.on_notice = [&progress](const std::string& line) { progress.Report(std::string(kProgramName) + ": " + line); };
      if (manifest) {
        own.on_cut = [&, i](const GridLayout& layout, const std::vector<std::string>& names) {
          const std::string folder = folders[i].substr(WithSlash(arguments.output).size());
          records[i] = std::make_unique<ManifestPicture>(ManifestPicture{picture, folder, layout, names});
        };
      }
      try {
        CutPictureInto(picture, folders[i], own);
      } catch (const EStopped&) {
        // Stopped, not failed: the process ends by the signal, and says nothing more.
      } catch (const std::exception& error) {
        // Refused by the memory check, or an allocation failed: the pictures beside it
        // may have taken the memory it was counted against.
        const bool memory =
            dynamic_cast<const EOutOfResources*>(&error) != nullptr || dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        if (memory && may_wait) return false;
        failed = true;
        ended = untold = true;
        progress.Report(FailureLine(picture, error));
        untold = false;
      }
      ended = true;
      progress.PictureDone(i);
      return true;
    } catch (const std::bad_alloc&) {
      // The work around the cut (its callbacks, its message) found no memory: as a
      // refusal for memory, the picture is cut again alone; alone, it is told in words
      // that take none; one cut already only missed its line of progress.
      if (!ended && may_wait) return false;
      if (untold || !ended) std::fprintf(stderr, "%s: %s: Not enough memory\n", kProgramName.data(), picture.c_str());
      if (!ended) failed = true;
      return true;
    }
  };

  std::atomic<std::size_t> next{0};
  // The pictures refused for memory while others were cut beside them: each flag
  // written by the thread that cut its picture, read once every thread has ended.
  std::vector<std::atomic<bool>> waiting(count);
  const auto work = [&] {
    // A stop signal leaves the pictures not begun.
    for (std::size_t i; StopSignal() == 0 && (i = next++) < count;) {
      if (!cut_one(i, cut, jobs > 1)) waiting[i] = true;
    }
  };
  RunTogether(jobs, work);
  // The memory the other pictures held is free again: each waiting picture is cut
  // alone, and on the calling thread alone, the least memory it can be cut in (a thread
  // started beside it would take address space and memory the check did not count);
  // only a second refusal is its failure.
  PictureCut alone = cut;
  alone.threads = 1;
  for (std::size_t i = 0; i < count && StopSignal() == 0; ++i) {
    if (!waiting[i]) continue;
    progress.PictureRestarted(i);
    cut_one(i, alone, false);
  }
  // Written once every thread has ended, and only when a picture was cut: a run that
  // cut none, or that a stop signal ended, leaves the file as it was.
  const bool any_cut = std::any_of(records.begin(), records.end(), [](const auto& record) { return record != nullptr; });
  if (manifest && StopSignal() == 0 && any_cut) {
    try {
      manifest->Commit(ManifestBytes(*manifest, records, count > 1));
    } catch (const std::exception& error) {
      failed = true;
      progress.Report(FailureLine(arguments.manifest, error));
    }
  }
  return failed ? 1 : 0;
}

}  // namespace mosaic
