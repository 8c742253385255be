// The kinds of picture file the system knows, in one table: for each kind the names of
// its files, its entry in the open dialog, how a file of it is read, how fragments are
// written in it, if they can be. The loader's choice by extension,
// the open dialog's file types and the fragment formats of mosaic-cut all come from it,
// so a new kind is one row here plus its folder beside this file.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/graphics/graphic.h"
#include "platform/graphics/pixel_view.h"

namespace mosaic {

// Reads and decodes the file at `path`; raises EInvalidGraphic when it does not decode
// and EInOutError when it cannot be read.
using PictureLoader = std::unique_ptr<TGraphic> (*)(const std::string& path);

// Writes `tile` as a whole file at `path` (temporary name, then rename); raises
// EFCreateError "Cannot create file X: reason".
using TileWriter = void (*)(const PixelView& tile, const std::string& path);

struct PictureKind {
  // The kind's short name, as mosaic-cut's --format takes it: "bmp", "png", "jpeg".
  std::string_view name;
  // The extensions of its files, lower case, without the dot; a fragment file takes
  // the first.
  std::span<const std::string_view> extensions;
  // Its name in the open dialog ("Bitmaps"), which offers every kind that has a
  // loader, one entry per extension.
  std::string_view dialog_label;
  // Null for a kind the system does not open.
  PictureLoader loader;
  // Writes a fragment from its pixels; null for a kind no fragment is encoded in.
  TileWriter writer;
  // Fragments in this kind are cut from the picture's file itself, without decoding it
  // (platform/formats/jpeg/jpeg_crop.h), so only from a picture of this kind.
  bool cut_from_file;

  // Fragments can be made in this kind, one way or the other.
  bool TakesFragments() const { return writer != nullptr || cut_from_file; }
};

// Every kind, in the order the open dialog lists them.
std::span<const PictureKind> PictureKinds();

// The extension of the file name, without its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path);

// The kind whose files have `extension` (in any case), or null.
const PictureKind* KindOfExtension(std::string_view extension);

// The kind called `name` (exactly), or null.
const PictureKind* KindNamed(std::string_view name);

// The loader for `extension`; raises EInvalidGraphic
// "Unknown picture file extension (.png)" for one the system does not open.
PictureLoader LoaderFor(const std::string& extension);

}  // namespace mosaic
