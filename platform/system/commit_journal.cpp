#include "platform/system/commit_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/system/rename_steps.h"

namespace mosaic {

namespace {

constexpr std::string_view kHeader = "mosaic-cut commit journal 1\n";
constexpr std::string_view kEnd = "end\n";

// Reads the journal's text from the front; `cut` once the text ends before the journal
// does, `foreign` once it holds anything a journal does not.
class JournalReader {
 public:
  explicit JournalReader(std::string_view text) : text_(text) {}

  bool cut = false;
  bool foreign = false;

  bool Failed() const { return cut || foreign; }
  bool AtEnd() const { return text_.empty(); }

  // Takes `expected` from the front.
  void Take(std::string_view expected) {
    if (Failed()) return;
    const std::string_view front = text_.substr(0, expected.size());
    if (front != expected.substr(0, front.size())) {
      foreign = true;
    } else if (front.size() < expected.size()) {
      cut = true;
    } else {
      text_.remove_prefix(expected.size());
    }
  }

  // Takes a decimal number and the one character after it.
  uint64_t Number(char after) {
    if (Failed()) return 0;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
    const std::size_t digits = static_cast<std::size_t>(end - text_.data());
    if (digits == text_.size()) {
      cut = true;
    } else if (error != std::errc() || digits == 0 || *end != after) {
      foreign = true;
    } else {
      text_.remove_prefix(digits + 1);
    }
    return value;
  }

  std::string Bytes(uint64_t count) {
    if (Failed()) return "";
    if (count > text_.size()) {
      cut = true;
      return "";
    }
    std::string bytes(text_.substr(0, count));
    text_.remove_prefix(count);
    return bytes;
  }

  // True when the front is `word` (taken), false when it is another; cut when the
  // text ends before either can be told.
  bool Next(std::string_view word) {
    if (Failed()) return false;
    const std::string_view front = text_.substr(0, word.size());
    if (front == word) {
      text_.remove_prefix(word.size());
      return true;
    }
    if (word.starts_with(front)) cut = front.size() < word.size() && front.size() == text_.size();
    return false;
  }

 private:
  std::string_view text_;
};

std::optional<FileIdentity> IdentityAt(int dir, const std::string& name) {
  struct stat info {};
  if (LookAt(dir, name, info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool Exists(int dir, const std::string& name) {
  struct stat info {};
  return LookAt(dir, name, info) != ENOENT;
}

// 0 when every byte of `text` is written to `fd`, else the errno.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Undoes the steps of one new file seen done; 0 when nothing of it is left to undo.
int RollBackNew(const JournalEntry& entry, int staging_fd, int target_fd, int aside_fd, bool& old_stuck) {
  const std::string& name = entry.name;
  if (IdentityAt(target_fd, name) == entry.file) {
    if (Exists(staging_fd, name)) {
      // Swapped: the old file is in the staging folder under its name.
      old_stuck = true;
      return RenameBetween(staging_fd, name, target_fd, RENAME_EXCHANGE);
    }
    if (const int error = MoveToFreeName(target_fd, name, staging_fd); error != 0) {
      // The new file must leave the name; deleting it loses nothing of the user's.
      if (::unlinkat(target_fd, name.c_str(), 0) != 0) return error;
    }
  }
  // Where the file system cannot swap, the old file went aside before the new one came.
  if (aside_fd >= 0 && Exists(aside_fd, name)) {
    old_stuck = true;
    return MoveToFreeName(aside_fd, name, target_fd);
  }
  return 0;
}

}  // namespace

std::string JournalText(const CommitJournal& journal) {
  std::string text(kHeader);
  text += "target " + std::to_string(journal.target.dev) + " " + std::to_string(journal.target.ino) + "\n";
  for (const JournalEntry& entry : journal.entries) {
    text += std::string(entry.displaced ? "old " : "new ") + std::to_string(entry.file.dev) + " " +
            std::to_string(entry.file.ino) + " " + std::to_string(entry.name.size()) + "\n" + entry.name + "\n";
  }
  return text += kEnd;
}

JournalRead ParseJournal(std::string_view text) {
  JournalReader reader(text);
  CommitJournal journal;
  reader.Take(kHeader);
  reader.Take("target ");
  journal.target.dev = static_cast<dev_t>(reader.Number(' '));
  journal.target.ino = static_cast<ino_t>(reader.Number('\n'));
  while (!reader.Failed() && !reader.Next(kEnd)) {
    JournalEntry entry;
    if (reader.Next("old ")) {
      entry.displaced = true;
    } else if (!reader.Next("new ") && !reader.Failed()) {
      reader.foreign = true;
    }
    entry.file.dev = static_cast<dev_t>(reader.Number(' '));
    entry.file.ino = static_cast<ino_t>(reader.Number(' '));
    const uint64_t length = reader.Number('\n');
    entry.name = reader.Bytes(length);
    reader.Take("\n");
    if (!reader.Failed() && (entry.name.empty() || entry.name.find('/') != std::string::npos ||
                             entry.name == "." || entry.name == "..")) {
      reader.foreign = true;
    }
    journal.entries.push_back(std::move(entry));
  }
  if (reader.cut) return {JournalState::kCut, {}};
  if (reader.foreign || !reader.AtEnd()) return {JournalState::kForeign, {}};
  return {JournalState::kComplete, std::move(journal)};
}

int WriteJournal(int staging_fd, const CommitJournal& journal) {
  const std::string name(kJournalName);
  const int fd = ::openat(staging_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = WriteAll(fd, JournalText(journal));
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  // The journal's name must last too.
  if (error == 0 && ::fsync(staging_fd) != 0) error = errno;
  if (error != 0) ::unlinkat(staging_fd, name.c_str(), 0);
  return error;
}

JournalRead ReadJournal(int staging_fd) {
  const std::string name(kJournalName);
  const int fd = ::openat(staging_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? JournalState::kNone : JournalState::kForeign, {}};
  std::string text;
  char buffer[65536];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (got < 0) return {JournalState::kForeign, {}};
  return ParseJournal(text);
}

int RemoveJournal(int staging_fd) {
  const std::string name(kJournalName);
  return ::unlinkat(staging_fd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

RollbackLeft RollBack(const CommitJournal& journal, int staging_fd, int target_fd, int aside_fd) {
  RollbackLeft left;
  // In reverse, as the steps were done; told in the journal's order.
  for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry) {
    int error = 0;
    bool old_stuck = entry->displaced;
    if (entry->displaced) {
      // Only the commit puts anything into the aside folder: whatever is there under
      // the name goes back, even a file that took the old one's place meanwhile.
      if (aside_fd >= 0 && Exists(aside_fd, entry->name)) error = MoveToFreeName(aside_fd, entry->name, target_fd);
    } else {
      error = RollBackNew(*entry, staging_fd, target_fd, aside_fd, old_stuck);
    }
    if (error == 0) continue;
    std::vector<std::string>& list = old_stuck ? left.old_files : left.new_files;
    list.insert(list.begin(), entry->name);
    left.error = error;
  }
  return left;
}

}  // namespace mosaic
