/*
 * Holds the constant table of picture kinds and answers questions about it by scanning its rows:
 * by extension, by name or by a file's first bytes. The lookups hand out pointers and references
 * to the rows themselves, which last as long as the program, so callers own nothing. A null column
 * marks an ability the kind lacks and has to be tested before it is called. The scans stop at the
 * first match, so the order of the rows decides between two that both fit.
 */
#include "platform/formats/kinds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "platform/base/errors.h"
#include "platform/formats/bmp/bmp_row_source.h"
#include "platform/formats/bmp/bmp_writer.h"
#include "platform/formats/gif/gif_reader.h"
#include "platform/formats/heif/heif_reader.h"
#include "platform/formats/jpeg/jpeg_row_source.h"
#include "platform/formats/png/png_reader.h"
#include "platform/formats/png/png_writer.h"
#include "platform/formats/tiff/tiff_reader.h"
#include "platform/formats/tiff/tiff_writer.h"
#include "platform/formats/webp/webp_reader.h"
#include "platform/formats/webp/webp_writer.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/icon.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/metafile.h"

namespace mosaic {

namespace {

// The table's rows keep spans into these arrays, so the arrays must live as long as the table.
// Entries stay lower case and without a dot, because KindOfExtension lowers only the extension it
// is given: an entry "JPG" would never match.
constexpr std::array<std::string_view, 2> kJpegExtensions = {"jpg", "jpeg"};
constexpr std::array<std::string_view, 2> kJpegOtherExtensions = {"jpe", "jfif"};
constexpr std::array<std::string_view, 1> kBmpExtensions = {"bmp"};
constexpr std::array<std::string_view, 1> kIcoExtensions = {"ico"};
constexpr std::array<std::string_view, 1> kEmfExtensions = {"emf"};
constexpr std::array<std::string_view, 1> kWmfExtensions = {"wmf"};
constexpr std::array<std::string_view, 1> kPngExtensions = {"png"};
constexpr std::array<std::string_view, 2> kTiffExtensions = {"tif", "tiff"};
constexpr std::array<std::string_view, 1> kWebpExtensions = {"webp"};
constexpr std::array<std::string_view, 1> kGifExtensions = {"gif"};
constexpr std::array<std::string_view, 2> kHeifExtensions = {"heic", "heif"};
constexpr std::array<std::string_view, 1> kHeifOtherExtensions = {"hif"};
constexpr std::array<std::string_view, 1> kAvifExtensions = {"avif"};

// The windows never open PNG: opening a .png stays their loader's "Unknown picture
// file extension"; mosaic-cut reads its rows (open_rows).
// TIFF is read and written by mosaic-cut only; the windows keep their kinds.
// WebP, GIF, HEIF and AVIF pictures are read by mosaic-cut only too; WebP fragments are
// lossless. GIF, HEIF and AVIF take no fragments: a GIF holds 256 colours a frame, and
// HEIF and AVIF only lose, so their pictures' fragments are PNG files unless another
// kind is asked.
constexpr std::array<PictureKind, 11> kKinds = {{
    {"jpeg", kJpegExtensions, kJpegOtherExtensions, "JPEG Image File", TJPEGImage::kKindName, true, nullptr, nullptr, true,
     IsJpegFile, OpenJpegRows, nullptr, "bmp"},
    {"bmp", kBmpExtensions, {}, "Bitmaps", TBitmap::kKindName, true, WriteBmp24File, &kBmp24InBands, false, IsBmpFile,
     OpenBmpRows, nullptr, "bmp"},
    {"ico", kIcoExtensions, {}, "Icons", TIcon::kKindName, false, nullptr, nullptr, false},
    {"emf", kEmfExtensions, {}, "Enhanced Metafiles", TMetafile::kKindName, false, nullptr, nullptr, false},
    {"wmf", kWmfExtensions, {}, "Metafiles", TMetafile::kKindName, false, nullptr, nullptr, false},
    {"png", kPngExtensions, {}, "", "PNG image", false, WritePngFile, &kPngInBands, false, IsPngSignature, OpenPngRows,
     PngHolds},
    {"tiff", kTiffExtensions, {}, "", "TIFF image", true, WriteTiffFile, &kTiffInBands, false, IsTiffSignature,
     OpenTiffRows, TiffHolds, {}, OpenTiffPage},
    {"webp", kWebpExtensions, {}, "", "WebP image", false, WriteWebpFile, nullptr, false, SniffWebp, OpenWebpRows,
     WebpHolds},
    {"gif", kGifExtensions, {}, "", "GIF image", false, nullptr, nullptr, false, SniffGif, OpenGifRows},
    {"heif", kHeifExtensions, kHeifOtherExtensions, "", "HEIF image", false, nullptr, nullptr, false, SniffHeif,
     OpenHeifRows},
    {"avif", kAvifExtensions, {}, "", "AVIF image", false, nullptr, nullptr, false, SniffAvif, OpenHeifRows},
}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The character goes through unsigned char because tolower is undefined for a negative char,
  // which a byte of a UTF-8 name can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

std::span<const PictureKind> PictureKinds() { return kKinds; }

std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/') + 1;  // 0 when there is no folder
  const std::size_t dot = path.find_last_of('.');
  // A dot before the file name belongs to a folder: in "a.b/c" the name starts at 4 and the dot is
  // at 1, so the result is empty. Only the last dot counts: "x.tar.gz" gives "gz".
  return dot == std::string::npos || dot < name ? std::string() : path.substr(dot + 1);
}

const PictureKind* KindOfExtension(std::string_view extension, bool other_extensions) {
  const std::string lower = Lower(extension);
  const auto among = [&](std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), lower) != names.end();
  };
  for (const PictureKind& kind : kKinds) {
    // "JFIF" finds the JPEG row only with other_extensions set. An empty extension matches no row,
    // as no entry is empty.
    if (among(kind.extensions) || (other_extensions && among(kind.other_extensions))) return &kind;
  }
  return nullptr;
}

const PictureKind* KindNamed(std::string_view name) {
  const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const PictureKind& kind) { return kind.name == name; });
  return found == kKinds.end() ? nullptr : &*found;
}

const PictureKind* SniffedKind(std::span<const uint8_t> head) {
  for (const PictureKind& kind : kKinds) {
    // The null tests come first because the rows of icons and metafiles have no sniffer to call.
    if (kind.sniff != nullptr && kind.open_rows != nullptr && kind.sniff(head)) return &kind;
  }
  return nullptr;
}

std::string ReadKindNames() {
  std::vector<std::string> read;
  for (const PictureKind& kind : kKinds) {
    // The same condition as in SniffedKind, so a message names exactly the kinds that function can
    // return.
    if (kind.sniff == nullptr || kind.open_rows == nullptr) continue;
    std::string name(kind.name);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    read.push_back(name);
  }
  std::sort(read.begin(), read.end());
  std::string names;
  for (const std::string& name : read) names += (names.empty() ? "" : ", ") + name;
  return names;
}

const PictureKind& FragmentKindOf(const PictureKind& picture) {
  if (!picture.fragments.empty()) {
    // A name without a row is not an error here: the choice falls through to the rules below.
    if (const PictureKind* named = KindNamed(picture.fragments)) return *named;
  }
  if (picture.writer != nullptr && picture.holds != nullptr) return picture;
  // Reached for a GIF, which has no writer. The result is dereferenced unchecked, so the table
  // must keep its "png" row.
  return *KindNamed("png");
}

const PictureKind& OpenedKindOf(const std::string& path, bool other_extensions) {
  const std::string extension = ExtensionOf(path);
  const PictureKind* kind = KindOfExtension(extension, other_extensions);
  // A kind can be in the table and still be refused: "a.PNG" finds its row, but that row has no
  // dialog label, so Opened is false. The message shows the extension as the path spells it,
  // "(.PNG)", and "(.)" for a path without one.
  if (kind == nullptr || !kind->Opened()) throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
  return *kind;
}

}  // namespace mosaic
