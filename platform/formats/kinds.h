// The kinds of picture file the system knows, in one table: for each kind the names of
// its files, its entry in the open dialog, its reader, whether its pictures can be cut,
// and how fragments are written in it, if they can be. The loader's choice by
// extension, the open dialog's file types and the fragment formats of mosaic-cut all
// come from it, so a new kind is one row in kinds.cpp, its reader in kind_readers.cpp
// and its folder beside this file.
//
// The readers are the one column kept in a file of their own (ReaderOf): those of
// icons and metafiles draw with Qt's painting and SVG libraries, which a program that
// only cuts bitmaps and JPEG files (mosaic-cut) would otherwise load at start, 14 MB
// of memory for nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/formats/file_in_bands.h"
#include "platform/formats/row_source.h"
#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// Reads and decodes the file at `path`; raises EInvalidGraphic when it does not decode
// and EInOutError when it cannot be read.
using PictureLoader = std::unique_ptr<TGraphic> (*)(const std::string& path);

// Writes `tile` as a whole file at `path` (temporary name, then rename); raises
// EFCreateError "Cannot create file X: reason".
using PictureWriter = void (*)(const PixelView& tile, const std::string& path);

class FileReader;

// True when a file's first bytes (as many as it has, up to kSniffBytes) are this
// kind's signature: mosaic-cut tells a picture's kind by its content, not its name.
inline constexpr std::size_t kSniffBytes = 32;
using KindSniffer = bool (*)(std::span<const uint8_t> head);

// The rows of the picture in `file` (positioned anywhere; the source reads where it
// needs), for the streamed cutting; raises the reader's errors.
using RowSourceOpener = std::unique_ptr<RowSource> (*)(std::unique_ptr<FileReader> file);

// The rows of page `page` (from 1) of a file of a kind whose files hold several
// pictures (TIFF), as mosaic-cut's --page asks; raises the reader's errors, and
// EInvalidGraphic for a page the file does not hold.
using PageOpener = std::unique_ptr<RowSource> (*)(std::unique_ptr<FileReader> file, int32_t page);

struct PictureKind {
  // The kind's short name, as mosaic-cut's --format takes it: "bmp", "png", "jpeg".
  std::string_view name;
  // The extensions of its files, lower case, without the dot; a fragment file takes
  // the first.
  std::span<const std::string_view> extensions;
  // Other extensions its files go by, which mosaic-cut also opens ("jfif"); the
  // windows' open dialog and loader keep to `extensions`.
  std::span<const std::string_view> other_extensions;
  // Its name in the open dialog ("Bitmaps"), which offers every kind the system
  // opens, one entry per extension; empty for a kind it does not open.
  std::string_view dialog_label;
  // Its pictures' name in messages, as their graphic calls itself: "icon".
  std::string_view picture_name;
  // The cutting takes its pictures: a bitmap's or a JPEG image's pixels. Any other
  // is refused as the windows refuse it ("Cannot assign an icon to a bitmap").
  bool cuttable;
  // Writes a fragment from its pixels; null for a kind no fragment is encoded in.
  PictureWriter writer;
  // Writes the same fragment a band of rows at a time (file_in_bands.h), for a
  // fragment taller than the memory the cutting holds; null beside a null writer.
  const BandedWriting* in_bands;
  // Fragments in this kind are cut from the picture's file itself, without decoding it
  // (platform/formats/jpeg/jpeg_crop.h), so only from a picture of this kind.
  bool cut_from_file;
  // Its files' signature; null for a kind mosaic-cut does not read.
  KindSniffer sniff = nullptr;
  // Reads its pictures' rows for mosaic-cut; null for a kind mosaic-cut does not read.
  RowSourceOpener open_rows = nullptr;
  // Whether `writer` keeps every sample of pixels in a layout, channels and depth; a
  // picture in another layout is converted first (or refused where that would drop its
  // transparency). Null: only kBgr8.
  bool (*holds)(const PixelLayout& layout) = nullptr;
  // The kind of its pictures' fragments when mosaic-cut is not told one (--format), by
  // name; empty for the rule of FragmentKindOf.
  std::string_view fragments = {};
  // Reads any page of its files; null for a kind whose files hold one picture, which
  // open_rows reads.
  PageOpener open_page = nullptr;

  // The system opens files of this kind (ReaderOf gives the reader).
  bool Opened() const { return !dialog_label.empty(); }
  // Fragments can be made in this kind, one way or the other.
  bool TakesFragments() const { return writer != nullptr || cut_from_file; }
  // Its writer keeps `layout` as it is.
  bool Holds(const PixelLayout& layout) const { return holds != nullptr ? holds(layout) : layout.IsBgr8(); }
};

// Every kind, in the order the open dialog lists them.
std::span<const PictureKind> PictureKinds();

// The extension of the file name, without its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path);

// The kind whose files have `extension` (in any case; also among the kinds' other
// extensions when `other_extensions`), or null.
const PictureKind* KindOfExtension(std::string_view extension, bool other_extensions = false);

// The kind called `name` (exactly), or null.
const PictureKind* KindNamed(std::string_view name);

// The kind of the file at `path`, by its extension (also its kind's other extensions
// when `other_extensions`); raises EInvalidGraphic "Unknown picture file extension
// (.png)" for one the system does not open.
const PictureKind& OpenedKindOf(const std::string& path, bool other_extensions = false);

// The kind of the file whose first bytes (up to kSniffBytes) are `head`, among the
// kinds mosaic-cut reads (those with `sniff` and `open_rows`); null for none.
const PictureKind* SniffedKind(std::span<const uint8_t> head);

// The kinds mosaic-cut reads, for messages: their names in capitals, in alphabetical
// order, "BMP, JPEG".
std::string ReadKindNames();

// The kind fragments of a picture of kind `picture` are written in by default: the
// kind its `fragments` names; else its own when its writer keeps layouts of its own
// (`holds`), so that nothing of the picture is lost; else PNG, which keeps every layout.
const PictureKind& FragmentKindOf(const PictureKind& picture);

// The reader of a kind the system opens (kind_readers.cpp); null for any other.
PictureLoader ReaderOf(const PictureKind& kind);


}  // namespace mosaic
