// The manifest of a cut: where every fragment file came from in its picture, for web
// image maps, sprite atlases and putting the picture back together. The bytes are built
// in memory (JSON or CSV), and written whole beside the user's other files, under a
// hidden name first and then renamed, only once the fragments are in place.
//
// Names are bytes, as the file system has them. JSON holds Unicode text, so a name that
// is not UTF-8 keeps each byte that belongs to no UTF-8 character as the lone surrogate
// U+DC80 + byte ("\udcff" for 0xFF), the escape Python's "surrogateescape" uses:
// `name.encode("utf-8", "surrogateescape")` gives the file's name back, byte for byte.
// CSV has no encoding of its own: names are written as their bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/grid_layout.h"

namespace mosaic {

class FileReplacer;

// One picture that was cut: fragment k (from 0, row by row from the top left) is the
// file `folder + files[k]` and covers layout's columns[k mod columns] x rows[k div
// columns] of the picture.
struct ManifestPicture {
  std::string picture;  // the picture's path as the user gave it
  std::string folder;   // its fragments' folder inside the output folder: "" or "NAME/"
  GridLayout layout;
  std::vector<std::string> files;
};

enum class ManifestFormat { Json, Csv };

// CSV for a path whose name ends in ".csv" (in any case), else JSON.
ManifestFormat ManifestFormatOf(const std::string& path);

// A JSON string literal of `text`: quotes, backslashes and control characters escaped,
// UTF-8 kept as it is, every other byte as the surrogate U+DC80 + byte.
std::string JsonString(const std::string& text);

// One picture: {"picture": ..., "width": ..., "height": ..., "fragments": [{"file",
// "row", "column", "number", "x", "y", "width", "height"}, ...]}; for a batch (`batch`
// true, any number of pictures) the objects in order under {"pictures": [...]}.
std::string JsonManifest(std::span<const ManifestPicture> pictures, bool batch);

// A header line, then one line per fragment of every picture in order: picture,
// picture_width, picture_height, file, row, column, number, x, y, width, height. RFC
// 4180: lines end in CRLF, and a field holding a comma, a quote, CR or LF is quoted,
// its quotes doubled.
std::string CsvManifest(std::span<const ManifestPicture> pictures);

// The manifest file at `path`: its hidden file is made at construction, so that a
// folder that cannot take it refuses the run before any picture is cut; Commit writes
// the bytes and gives them the name. Destroyed without a Commit, it leaves `path` as it
// was and no hidden file. Raises EFCreateError "Cannot create file PATH: reason".
class ManifestFile {
 public:
  explicit ManifestFile(const std::string& path);
  ~ManifestFile();
  ManifestFile(const ManifestFile&) = delete;
  ManifestFile& operator=(const ManifestFile&) = delete;

  ManifestFormat Format() const { return format_; }
  void Commit(const std::string& bytes);

 private:
  ManifestFormat format_;
  std::unique_ptr<FileReplacer> file_;
};

}  // namespace mosaic
