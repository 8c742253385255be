/*
 * Checks the file helpers against a real file system: path splitting, making folders, deleting,
 * whole and ranged reading, replacing a file, temporary files and the tick count. The tests that
 * write mostly work in a TempFolder of their own and finish by listing it, so a leftover temporary
 * file fails a test as surely as wrong bytes do. Contents come from Pattern, and error texts are
 * caught by MessageOf and compared whole, path and system reason included. Some tests change state
 * of the whole process, such as the umask, TMPDIR or the supply of threads, so they depend on
 * running one after another within a process.
 */
#include "platform/system/clock.h"
#include "platform/system/file_reader.h"
#include "platform/system/file_release.h"
#include "platform/system/file_replacer.h"
#include "platform/system/files.h"
#include "platform/system/temporary_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/errors.h"
#include "support/refused_threads.h"
#include "support/temp_folder.h"
#include "support/unprivileged_run.h"
#include "support/whole_files.h"

using namespace mosaic;

namespace {

// Bytes that show a shifted or repeated block. i * 7 alone would repeat every 256 bytes; i / 251
// breaks that, so bytes 65536 apart differ by 5 or 6 (261 or 262 modulo 256). A shorter pattern is
// the beginning of a longer one, and bytes 5, 6 and 7 are 35, 42 and 49, which the FileReader test
// relies on.
std::vector<uint8_t> Pattern(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Error is named by the caller and Action deduced. An exception of another type is not caught here
// and fails the test, so each use checks the type as well as the text.
template <typename Error, typename Action>
std::string MessageOf(Action action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  // Differs from every message expected here, so an action that does not throw fails the
  // comparison.
  return "(no error)";
}

// One input and the part of it expected back, the last slash included.
struct PathCase {
  std::string path;
  std::string folder;
};

class ExtractFilePathCase : public ::testing::TestWithParam<PathCase> {};

TEST_P(ExtractFilePathCase, KeepsEverythingUpToTheLastSlash) {
  EXPECT_EQ(ExtractFilePath(GetParam().path), GetParam().folder);
}

// Covers the root, a name without a slash (an empty folder), an empty path and a path that already
// ends in a slash. In the Cyrillic case no byte of a UTF-8 letter equals the slash, so a search by
// bytes is enough.
INSTANTIATE_TEST_SUITE_P(Paths, ExtractFilePathCase,
                         ::testing::Values(PathCase{"/opt/mosaic/bin/mosaic", "/opt/mosaic/bin/"},
                                           PathCase{"/mosaic", "/"}, PathCase{"mosaic", ""},
                                           PathCase{"", ""}, PathCase{"/a/b/", "/a/b/"},
                                           PathCase{"rel/dir/x.bmp", "rel/dir/"},
                                           PathCase{"/пути/Мозаика/m", "/пути/Мозаика/"}));

TEST(DirectoryExists, OnlyForFolders) {
  TempFolder folder;
  WriteTextFile(folder.Path() + "/file", "x");
  EXPECT_TRUE(DirectoryExists(folder.Path()));
  // The program's folder paths end in a slash, so both forms have to be accepted.
  EXPECT_TRUE(DirectoryExists(folder.Path() + "/"));
  EXPECT_FALSE(DirectoryExists(folder.Path() + "/file"));
  EXPECT_FALSE(DirectoryExists(folder.Path() + "/missing"));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(CreateDir, CreatesOneLevel) {
  TempFolder folder;
  const std::string moz = folder.Path() + "/Moz/";
  CreateDir(moz);
  EXPECT_TRUE(DirectoryExists(moz));
  // The entry is listed without the slash that the path given to CreateDir had.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"Moz"});
}

TEST(CreateDir, NamesTheFolderAndTheReason) {
  TempFolder folder;
  WriteTextFile(folder.Path() + "/file", "x");
  // Made first so that the same call below meets an existing folder. CreateDir, unlike
  // ForceDirectories, takes that as an error.
  CreateDir(folder.Path() + "/Moz");
  const std::string exists = folder.Path() + "/Moz";
  // Two levels are missing here; CreateDir makes one only, so the system's reason is the absent
  // parent.
  const std::string deep = folder.Path() + "/missing/Moz/";
  const std::string under_file = folder.Path() + "/file/Moz/";
  EXPECT_EQ(MessageOf<EInOutError>([&] { CreateDir(exists); }),
            "Cannot create folder " + exists + ": File exists");
  EXPECT_EQ(MessageOf<EInOutError>([&] { CreateDir(deep); }),
            "Cannot create folder " + deep + ": No such file or directory");
  EXPECT_EQ(MessageOf<EInOutError>([&] { CreateDir(under_file); }),
            "Cannot create folder " + under_file + ": Not a directory");
}

TEST(ForceDirectories, MakesEveryMissingLevelAndAcceptsExistingOnes) {
  TempFolder folder;
  // One level is there beforehand, so the call below has to pass over "a" and make "b" and "c".
  CreateDir(folder.Path() + "/a");
  ForceDirectories(folder.Path() + "/a/b/c/");
  EXPECT_TRUE(DirectoryExists(folder.Path() + "/a/b/c"));
  ForceDirectories(folder.Path() + "/a/b");  // all there: nothing to do
  EXPECT_EQ(FolderEntries(folder.Path() + "/a/b"), std::vector<std::string>{"c"});
}

TEST(ForceDirectories, NamesTheLevelThatCannotBeMade) {
  TempFolder folder;
  WriteTextFile(folder.Path() + "/file", "x");
  // The level named is the first that fails, with its slash, not the whole path asked for. The
  // listing after it shows that nothing was made on the way.
  EXPECT_EQ(MessageOf<EInOutError>([&] { ForceDirectories(folder.Path() + "/file/Moz/more"); }),
            "Cannot create folder " + folder.Path() + "/file/: File exists");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"file"});
}

// The message of CreateDir(path) run without the right to write into the folder: as an
// ordinary user in a read-only folder, or, since root may write anywhere, in a child
// process that has given up root for the user "nobody".
std::string MessageWithoutWriteAccess(const std::string& path) {
  // Kept as a callable so that the same attempt can run here or in the child process. The message
  // is what has to come back, since an exception cannot cross from one process to another.
  const auto attempt = [&] { return MessageOf<EInOutError>([&] { CreateDir(path); }); };
  // The effective user decides the right to write, so that is the one asked for.
  return geteuid() != 0 ? attempt() : RunUnprivileged(attempt);
}

TEST(CreateDir, ReportsPermissionDenied) {
  TempFolder folder;
  // Takes away the right to write but leaves reading and searching, so the lookup of the folder
  // below still works.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
  const std::string moz = folder.Path() + "/Moz/";
  EXPECT_EQ(MessageWithoutWriteAccess(moz), "Cannot create folder " + moz + ": Permission denied");
  EXPECT_FALSE(DirectoryExists(moz));
  // The checks above are EXPECT and not ASSERT, so a failed one still gets here and the folder is
  // writable again before it goes out of scope.
  chmod(folder.Path().c_str(), 0700);
}

TEST(DeleteFile, TrueOnlyWhenAFileWasRemoved) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  WriteTextFile(file, "BM");
  CreateDir(folder.Path() + "/sub");
  EXPECT_TRUE(DeleteFile(file));
  // The name is gone by now: a missing file is a plain false, not an exception.
  EXPECT_FALSE(DeleteFile(file));
  // A folder is refused even when empty, and the listing below shows it is still there.
  EXPECT_FALSE(DeleteFile(folder.Path() + "/sub"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
}

// The descriptors of this process that point at `path` after its deletion.
int DescriptorsOfDeleted(const std::string& path) {
  int count = 0;
  // Linux shows each open descriptor as a link in this folder, and adds " (deleted)" to the target
  // once the file's name is removed. The match is on the whole text, so `path` has to be spelled
  // as the system spells it: absolute and with links resolved.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code form does not throw when a descriptor is closed between the listing and this
    // read; the result is then an empty path, which matches nothing.
    if (std::filesystem::read_symlink(entry.path(), error).string() == path + " (deleted)") ++count;
  }
  return count;
}

// The name goes at once, like DeleteFile; the descriptor that held the contents is
// closed once the releases are finished.
TEST(DeleteFileReleasingLater, NameGoesAtOnceAndTheFileIsClosedLater) {
  TempFolder folder;
  const std::string file = folder.Path() + "/preview.bmp";
  WriteTextFile(file, std::string(3 << 20, 'x'));
  CreateDir(folder.Path() + "/sub");
  EXPECT_TRUE(DeleteFileReleasingLater(file));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
  // Has to come before the count, because until then the descriptor may still be open on another
  // thread.
  FinishFileReleases();
  EXPECT_EQ(DescriptorsOfDeleted(file), 0);
  EXPECT_FALSE(DeleteFileReleasingLater(file));
  EXPECT_FALSE(DeleteFileReleasingLater(folder.Path() + "/sub"));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
  EXPECT_EQ(DescriptorsOfDeleted(folder.Path() + "/sub"), 0);
}

// Every file goes, past one that cannot (a folder) and one that is not there; the one
// that stays is the one reported, with the reason.
TEST(DeleteFiles, DeletesEveryFileAndReportsTheFirstThatStays) {
  TempFolder folder;
  const std::string first = folder.Path() + "/1.bmp", last = folder.Path() + "/4.bmp";
  const std::string stays = folder.Path() + "/3.bmp";
  WriteTextFile(first, "a");
  WriteTextFile(last, "b");
  // A folder under a file's name makes the deletion fail even for root, whom permissions would not
  // stop.
  CreateDir(stays);
  // The folder stands before `last` in the list, so the absence of 4.bmp afterwards proves that
  // the work went on past the failure. The missing 2.bmp comes earlier and is still not the one
  // reported.
  EXPECT_EQ(DeleteFiles({first, folder.Path() + "/2.bmp", stays, last}),
            "Cannot delete file " + stays + ": Is a directory");
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"3.bmp"});
  EXPECT_EQ(DeleteFiles({folder.Path() + "/2.bmp"}), "");
  EXPECT_EQ(DeleteFiles({}), "");
}

// With no helper thread to be had, the deleting thread closes the file itself.
TEST(DeleteFileReleasingLater, ClosesTheFileAtOnceWhenNoThreadStarts) {
  TempFolder folder;
  const std::string file = folder.Path() + "/preview.bmp";
  WriteTextFile(file, std::string(1 << 20, 'x'));
  // Lets releases begun by earlier tests end before threads are refused, so the outcome depends on
  // this deletion alone.
  FinishFileReleases();
  const RefusedThreads refused;
  EXPECT_TRUE(DeleteFileReleasingLater(file));
  EXPECT_TRUE(folder.Entries().empty());
  // Counted without FinishFileReleases first: the descriptor has to be closed by the time the
  // deletion returns.
  EXPECT_EQ(DescriptorsOfDeleted(file), 0);
}

// Many deletions in a row: each waits for the one before, none is left open.
TEST(DeleteFileReleasingLater, ReleasesEveryFileOfARow) {
  TempFolder folder;
  for (int k = 0; k < 20; ++k) {
    const std::string file = folder.Path() + "/" + std::to_string(k) + ".bmp";
    WriteTextFile(file, std::string(4096, 'y'));
    EXPECT_TRUE(DeleteFileReleasingLater(file));
  }
  // One call has to cover the whole row, not just the last deletion; the loop after it looks for
  // each of the 20 names.
  FinishFileReleases();
  EXPECT_TRUE(folder.Entries().empty());
  for (int k = 0; k < 20; ++k) EXPECT_EQ(DescriptorsOfDeleted(folder.Path() + "/" + std::to_string(k) + ".bmp"), 0);
}

// The parameter is the file's size in bytes.
class ReadWholeFileSize : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReadWholeFileSize, ReturnsEveryByte) {
  TempFolder folder;
  const std::string file = folder.Path() + "/data";
  WriteFileReplacing(file, Pattern(GetParam()));
  EXPECT_EQ(ReadWholeFile(file), Pattern(GetParam()));
}

// Empty, one byte, around the 64 KiB read step, and several steps.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadWholeFileSize,
                         ::testing::Values(0, 1, 65535, 65536, 65537, 1'000'003));

TEST(ReadWholeFile, ReadsFilesWhoseSizeIsUnknown) {
  // Files under /proc report a size of 0 and still hold text.
  const std::vector<uint8_t> status = ReadWholeFile("/proc/self/status");
  // The text differs from run to run, so only a field name known to be in it is looked for. A
  // reader that trusted the reported size would return nothing.
  const std::string text(status.begin(), status.end());
  EXPECT_NE(text.find("Name:"), std::string::npos);
}

TEST(ReadWholeFile, RefusesMissingFilesAndFolders) {
  TempFolder folder;
  const std::string missing = folder.Path() + "/missing.jpg";
  EXPECT_EQ(MessageOf<EInOutError>([&] { ReadWholeFile(missing); }),
            "Cannot read file " + missing + ": No such file or directory");
  EXPECT_EQ(MessageOf<EInOutError>([&] { ReadWholeFile(folder.Path()); }),
            "Cannot read file " + folder.Path() + ": Is a directory");
}

TEST(WriteFileReplacing, CreatesAFileWithTheBytesAndNoLeftovers) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  WriteFileReplacing(file, Pattern(300'000));
  EXPECT_EQ(FileBytes(file), Pattern(300'000));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
}

TEST(WriteFileReplacing, ReplacesAnExistingFile) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  // Far longer than the 10 bytes that follow, so writing over the old file without cutting it
  // would leave a tail of 'o' and fail the comparison.
  WriteTextFile(file, std::string(5000, 'o'));
  WriteFileReplacing(file, Pattern(10));
  EXPECT_EQ(FileBytes(file), Pattern(10));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
}

TEST(WriteFileReplacing, GivesTheUsualPermissions) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  // The mask belongs to the whole process and umask returns the earlier one. It is put back before
  // the ASSERT below, which could leave the test early. With 022 a usual file gets 0666 less 022,
  // which is 0644; a temporary file made with mkstemp would keep 0600 unless its mode were
  // changed.
  const mode_t mask = umask(022);
  WriteFileReplacing(file, Pattern(3));
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(WriteFileReplacing, LeavesAFolderOfThatNameAlone) {
  TempFolder folder;
  const std::string target = folder.Path() + "/1.bmp";
  CreateDir(target);
  // The folder stands at the final name, and the listing below shows that the attempt left no
  // temporary file beside it.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(target, Pattern(3)); }),
            "Cannot create file " + target + ": Is a directory");
  EXPECT_TRUE(DirectoryExists(target));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
}

TEST(WriteFileReplacing, NamesTheFileWhenTheFolderIsMissing) {
  TempFolder folder;
  const std::string target = folder.Path() + "/Moz/1.bmp";
  // The message has to name the file asked for, not the temporary one that could not be made.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { WriteFileReplacing(target, Pattern(3)); }),
            "Cannot create file " + target + ": No such file or directory");
  EXPECT_TRUE(folder.Entries().empty());
}

// Pieces of these sizes, in turn, into writers whose chunk is sized by these expected
// file sizes: pieces smaller than the chunk are gathered, larger ones go straight, and
// the chunk is never more than 1 MiB.
struct ReplacerCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // What the writer is told to expect, not a limit: the case "no_chunk" says 0 and writes 1057
  // bytes.
  std::size_t expected_size;
  // Their sum must stay within the 4,000,000 bytes of pattern that the test cuts them from; the
  // largest case uses 3,881,963.
  std::vector<std::size_t> pieces;
};

class FileReplacerCase : public ::testing::TestWithParam<ReplacerCase> {};

TEST_P(FileReplacerCase, WritesThePiecesInOrderAndRenamesOnCommit) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  const std::vector<uint8_t> all = Pattern(4'000'000);
  std::vector<uint8_t> expected;
  {
    FileReplacer writer(file, GetParam().expected_size);
    // Where the next piece starts in `all`. Each piece continues the pattern, so pieces written in
    // the wrong order, twice or not at all change the result.
    std::size_t at = 0;
    for (std::size_t size : GetParam().pieces) {
      writer.Write(std::span<const uint8_t>(all).subspan(at, size));
      expected.insert(expected.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                      all.begin() + static_cast<std::ptrdiff_t>(at + size));
      at += size;
    }
    EXPECT_EQ(folder.Entries().size(), 1u);  // the temporary file only
    EXPECT_FALSE(DirectoryExists(file));
    // Before the commit nothing can be read under the final name, although all the pieces have
    // been handed over.
    EXPECT_TRUE(FileBytes(file).empty());
    writer.Commit();
  }
  // Read after the writer is gone, so this also shows that its destructor leaves a committed file
  // alone.
  EXPECT_EQ(FileBytes(file), expected);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
}

// The sizes sit on the edges. 54 + 3 + 1000 is exactly 1057; with a chunk of 100, 54 + 30 fits and
// the next 30 would make 114; 99, 100 and 101 lie around that chunk, and 1,048,575 to 1,048,577
// around 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Pieces, FileReplacerCase,
    ::testing::Values(ReplacerCase{"nothing", 0, {}}, ReplacerCase{"no_chunk", 0, {54, 3, 0, 1000}},
                      ReplacerCase{"exact_chunk", 1057, {54, 3, 1000}},
                      ReplacerCase{"pieces_overflowing_the_chunk", 100, {54, 30, 30, 30, 30, 99, 100, 101, 7}},
                      ReplacerCase{"more_than_a_mebibyte", 3'000'000,
                                   {54, 18'087, 1, 18'087, 1, 1'048'576, 1'048'575, 1'048'577, 5, 700'000}}),
    [](const ::testing::TestParamInfo<ReplacerCase>& info) { return std::string(info.param.name); });

TEST(FileReplacer, WithoutCommitLeavesTheOldFileAndNoTemporaryFile) {
  TempFolder folder;
  const std::string file = folder.Path() + "/1.bmp";
  WriteTextFile(file, "old");
  {
    FileReplacer writer(file, 1000);
    // Much larger than the 1000 bytes announced, while the next piece is small enough to be
    // gathered. The writer is therefore given up with one piece past its chunk and one within it.
    writer.Write(Pattern(2'000'000));
    writer.Write(Pattern(10));
  }
  // The parentheses around the braces keep the commas from splitting the macro's argument.
  EXPECT_EQ(FileBytes(file), std::vector<unsigned char>({'o', 'l', 'd'}));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
}

TEST(FileReplacer, AFailedCommitNamesTheFileAndRemovesTheTemporaryFile) {
  TempFolder folder;
  const std::string target = folder.Path() + "/1.bmp";
  // The folder does not hinder the constructor or Write, which work on the temporary file. Only
  // the rename in Commit meets it.
  CreateDir(target);
  FileReplacer writer(target, 100);
  writer.Write(Pattern(10));
  EXPECT_EQ(MessageOf<EFCreateError>([&] { writer.Commit(); }),
            "Cannot create file " + target + ": Is a directory");
  EXPECT_TRUE(DirectoryExists(target));
  // The writer is still alive here, so it was the failed Commit that removed the temporary file,
  // not the destructor.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"1.bmp"});
  // The writer is spent: it refuses more work rather than touching any file.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { writer.Write(Pattern(1)); }),
            "Cannot create file " + target + ": Bad file descriptor");
}

TEST(FileReplacer, NamesTheFileWhenTheFolderIsMissing) {
  TempFolder folder;
  const std::string target = folder.Path() + "/Moz/1.bmp";
  // The constructor itself has to throw, before any byte is given: the temporary file is made
  // beside the target, in a folder that is not there.
  EXPECT_EQ(MessageOf<EFCreateError>([&] { FileReplacer writer(target, 10); }),
            "Cannot create file " + target + ": No such file or directory");
}

TEST(ReadWholeFileContents, HoldsTheSameBytesAsReadWholeFile) {
  TempFolder folder;
  const std::string file = folder.Path() + "/data";
  // Past 2 MiB, where the bytes are mapped in huge pages rather than allocated.
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{3'000'001}}) {
    WriteFileReplacing(file, Pattern(size));
    const FileContents contents = ReadWholeFileContents(file);
    // A view into `contents`, which has to outlive it; hence the named variable instead of a call
    // on a temporary.
    const std::span<const uint8_t> bytes = contents.Bytes();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Pattern(size)) << size;
  }
}

TEST(FileReader, ReadsAnyRangeByOffset) {
  TempFolder folder;
  const std::string file = folder.Path() + "/data";
  const std::vector<uint8_t> bytes = Pattern(100'000);
  WriteFileReplacing(file, bytes);
  const FileReader reader(file);
  EXPECT_EQ(reader.Size(), 100'000u);
  std::vector<uint8_t> part(1000);
  // Ends exactly at the end of the file: 99,000 + 1000 = 100,000. The span's length says how much
  // to read.
  reader.ReadAt(99'000, part);
  EXPECT_EQ(part, std::vector<uint8_t>(bytes.begin() + 99'000, bytes.end()));
  // A short read into the front of a larger buffer. Bytes 5 to 7 of the pattern are 5 * 7, 6 * 7
  // and 7 * 7, with i / 251 still 0.
  reader.ReadAt(5, std::span<uint8_t>(part).first(3));
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 3), std::vector<uint8_t>({35, 42, 49}));
}

TEST(FileReader, ReadsAFileWhoseSizeIsUnknownWholeWhenOpened) {
  const FileReader reader("/proc/self/status");
  // An ASSERT, because the read below needs five bytes to be there. The size is that of the text
  // read on opening, as the system reports 0.
  ASSERT_GT(reader.Size(), 5u);
  std::vector<uint8_t> start(5);
  reader.ReadAt(0, start);
  EXPECT_EQ(std::string(start.begin(), start.end()), "Name:");
}

TEST(FileReader, RefusesMissingFilesAndFolders) {
  TempFolder folder;
  const std::string missing = folder.Path() + "/missing.bmp";
  EXPECT_EQ(MessageOf<EInOutError>([&] { FileReader reader(missing); }),
            "Cannot read file " + missing + ": No such file or directory");
  EXPECT_EQ(MessageOf<EInOutError>([&] { FileReader reader(folder.Path()); }),
            "Cannot read file " + folder.Path() + ": Is a directory");
}

// A device may give bytes for ever and a socket is no file: both are refused before a
// byte is read, also for the windows' reading of a whole file.
TEST(FileReader, RefusesDevicesAndSockets) {
  TempFolder folder;
  const std::string zero = folder.Path() + "/zero.jpg";
  // The link has a picture's name, so the refusal has to follow from what the link leads to and
  // not from the name.
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const StreamReading streams : {StreamReading::kWhole, StreamReading::kInOrder}) {
    EXPECT_EQ(MessageOf<EInOutError>([&] { FileReader reader(zero, streams); }),
              "Cannot read file " + zero + ": not a regular file");
  }
  EXPECT_EQ(MessageOf<EInOutError>([&] { ReadWholeFileContents("/dev/null"); }),
            "Cannot read file /dev/null: not a regular file");
}

TEST(FileReader, ReadUpToStopsAtTheEnd) {
  TempFolder folder;
  const std::string file = folder.Path() + "/data";
  const std::vector<uint8_t> bytes = Pattern(1000);
  WriteFileReplacing(file, bytes);
  const FileReader reader(file, StreamReading::kInOrder);
  // Asking for reading in order does not restrict a regular file; it can still be read at any
  // offset.
  EXPECT_FALSE(reader.InOrderOnly());
  std::vector<uint8_t> part(300);
  // Only 100 of the 300 bytes asked for remain after 900. The count tells how much of the buffer
  // is filled, where ReadAt would have to fill it all.
  EXPECT_EQ(reader.ReadUpTo(900, part), 100u);
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 100), std::vector<uint8_t>(bytes.begin() + 900, bytes.end()));
  // Starting exactly at the end gives 0 and is no error.
  EXPECT_EQ(reader.ReadUpTo(1000, part), 0u);
}

// A pipe read in order: reads that go forward, overlapping the last or skipping past
// it, give the stream's bytes; one from before the last read's start is refused; what
// is left can still be taken whole when nothing before it was dropped.
TEST(FileReader, ReadsAPipeInOrderWithoutHoldingItWhole) {
  const std::vector<uint8_t> bytes = Pattern(300'000);
  // Runs `use` on a reader of a pipe that a second thread fills with `bytes`. The thread is needed
  // because 300,000 bytes are more than a pipe holds by default, so writing them all before
  // reading would block for ever.
  const auto piped = [&](const std::function<void(FileReader&)>& use) {
    int ends[2];
    // Leaves before the thread exists; a std::thread destroyed without a join would end the
    // program.
    ASSERT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
      for (std::span<const uint8_t> rest = bytes; !rest.empty();) {
        // A write may take fewer bytes than offered, so the rest is advanced by what was really
        // written.
        const ssize_t written = ::write(ends[1], rest.data(), std::min<std::size_t>(rest.size(), 10'000));
        if (written <= 0) break;
        rest = rest.subspan(static_cast<std::size_t>(written));
      }
      ::close(ends[1]);
    });
    {
      // Opening this path gives the reader a descriptor of its own for the same pipe, so ends[0]
      // still has to be closed separately.
      FileReader reader("/proc/self/fd/" + std::to_string(ends[0]), StreamReading::kInOrder);
      EXPECT_TRUE(reader.InOrderOnly());
      // A failed ASSERT inside `use` returns from that lambda only, so the closing and the join
      // below still run.
      use(reader);
    }
    ::close(ends[0]);
    // Joined after the read end is closed. In the other order a writer waiting for room in the
    // pipe would never finish.
    writer.join();
  };
  piped([&](FileReader& reader) {
    std::vector<uint8_t> part(100'000);
    ASSERT_EQ(reader.ReadUpTo(0, std::span<uint8_t>(part).first(10)), 10u);
    EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 10), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
    // Bytes 5 to 9 have already left the pipe, so the reader must have kept them from the read
    // before and join them to new ones.
    ASSERT_EQ(reader.ReadUpTo(5, part), 100'000u);  // overlaps the last read
    EXPECT_EQ(part, std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 100'005));
    // The last read ended at 100,005, so 149,995 bytes are read past and dropped before these
    // 50,000.
    ASSERT_EQ(reader.ReadUpTo(250'000, part), 50'000u);  // skips past it, to the end
    EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 50'000),
              std::vector<uint8_t>(bytes.begin() + 250'000, bytes.end()));
    // Byte 100 lies before 250,000, where the last read began, and a pipe cannot go back.
    EXPECT_EQ(MessageOf<EInOutError>([&] { reader.ReadUpTo(100, part); }),
              "Cannot read file " + reader.Path() + ": a pipe cannot be read again from an earlier byte");
  });
  piped([&](FileReader& reader) {
    std::vector<uint8_t> start(3);
    ASSERT_EQ(reader.ReadUpTo(0, start), 3u);
    // The three bytes already handed out have to be in the result too, ahead of what is still in
    // the pipe.
    const FileContents whole = reader.TakeWhole();
    EXPECT_EQ(std::vector<uint8_t>(whole.Bytes().begin(), whole.Bytes().end()), bytes);
  });
}

TEST(FileReader, ReportsAFileThatBecameShorter) {
  TempFolder folder;
  const std::string file = folder.Path() + "/data";
  WriteFileReplacing(file, Pattern(10'000));
  const FileReader reader(file);
  // Shortened through its path while the reader holds it open, so the size found on opening,
  // 10,000, is out of date.
  ASSERT_EQ(truncate(file.c_str(), 4'000), 0);
  std::vector<uint8_t> part(2'000);
  reader.ReadAt(1'000, part);  // still there
  // Bytes 3,000 to 4,999 lie within the old size but only the first 1,000 of them remain. The
  // reader has to report this instead of returning a part filled buffer.
  EXPECT_EQ(MessageOf<EInOutError>([&] { reader.ReadAt(3'000, part); }),
            "Cannot read file " + file + ": the file became shorter while it was read");
}

TEST(CreateTemporaryBmpFile, MakesNewEmptyFilesInTheTemporaryFolder) {
  ScopedTmpDir tmp;
  const std::string first = CreateTemporaryBmpFile();
  const std::string second = CreateTemporaryBmpFile();
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(ExtractFilePath(path), tmp.Folder().Path() + "/");
    EXPECT_TRUE(path.ends_with(".bmp")) << path;
    struct stat info {};
    // An ASSERT, since the two checks below mean nothing if `info` was not filled in.
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
  }
  EXPECT_EQ(tmp.Folder().Entries().size(), 2u);
}

TEST(CreateTemporaryBmpFile, NeverTakesOverAnExistingFile) {
  ScopedTmpDir tmp;
  // Many names in one folder: each is new, none of the earlier files is touched.
  std::vector<std::string> made;
  for (int i = 0; i < 50; ++i) {
    made.push_back(CreateTemporaryBmpFile());
    // Each file gets its own number, so a name given out twice would show below as an earlier file
    // holding a later number.
    WriteTextFile(made.back(), std::to_string(i));
  }
  for (int i = 0; i < 50; ++i) {
    const std::vector<unsigned char> bytes = FileBytes(made[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::to_string(i));
  }
  EXPECT_EQ(tmp.Folder().Entries().size(), 50u);
}

TEST(CreateTemporaryBmpFile, UsesTmpWhenTmpdirIsEmpty) {
  ScopedTmpDir restore;
  // Set but empty, which has to count as not set: the file goes to /tmp and not to a folder with
  // an empty name.
  setenv("TMPDIR", "", 1);
  const std::string path = CreateTemporaryBmpFile();
  EXPECT_EQ(ExtractFilePath(path), "/tmp/");
  // The file is in the system's shared folder, not one belonging to the test, so the test removes
  // it itself.
  EXPECT_TRUE(DeleteFile(path));
}

TEST(CreateTemporaryBmpFile, ReportsAMissingTemporaryFolder) {
  ScopedTmpDir tmp;
  const std::string missing = tmp.Folder().Path() + "/gone";
  setenv("TMPDIR", missing.c_str(), 1);
  // The folder is named with a slash at its end although TMPDIR was given without one.
  EXPECT_EQ(MessageOf<EFCreateError>([] { CreateTemporaryBmpFile(); }),
            "Cannot create a temporary file in " + missing + "/: No such file or directory");
}

TEST(GetTickCount, CountsMilliseconds) {
  // The count may wrap between the two readings: from 4,294,967,280 to 10 the unsigned difference
  // is 26, not a negative number.
  const uint32_t start = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  // Unsigned difference: correct across the wrap of the 32-bit count.
  EXPECT_GE(static_cast<uint32_t>(GetTickCount() - start), 25u);
}

}  // namespace
