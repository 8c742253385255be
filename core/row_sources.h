// The picture files mosaic-cut reads, as sources of rows for the streamed cutting. A
// file's kind is told by its first bytes (each kind's `sniff` in the table of kinds,
// platform/formats/kinds.h), not by its name, so a misnamed picture is read as what it
// is; standard input and named pipes are told the same way. The windows' loader keeps
// choosing by extension. The kinds the windows open but cannot cut (icons, metafiles)
// are refused with the windows' conversion error, without being decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/streamed_cutting.h"
#include "platform/formats/kinds.h"

namespace mosaic {

// How a picture is read beyond its kind: which page of a file that holds several
// (TIFF), from 1, as mosaic-cut's --page asks.
struct ReadingOptions {
  int32_t page = 1;
};

struct OpenedPicture {
  std::unique_ptr<RowSource> rows;
  const PictureKind* kind = nullptr;  // the kind its content is of
};

// The picture file at `path`; "-" is standard input. A named pipe or standard input is
// read in order as it comes (a BMP picture, stored bottom-up, cannot come from one).
// Raises EInOutError "Cannot read file X: reason"; a reader's message for a damaged
// file (of the kind its first bytes tell, else of the kind its name tells); for a file
// of no kind read here EInvalidGraphic "Not a picture mosaic-cut reads
// (BMP, JPEG)" (the kinds of the table), except a file named as an icon or a metafile,
// which the windows refuse by EConvertError "Cannot assign an icon to a bitmap".
// A page other than the first of a kind whose files hold one picture raises
// EInvalidGraphic "There is no page 2: a JPEG image holds one picture".
OpenedPicture OpenPicture(const std::string& path, const ReadingOptions& reading = {});

// OpenPicture's rows alone.
std::unique_ptr<RowSource> OpenRowSource(const std::string& path, const ReadingOptions& reading = {});

}  // namespace mosaic
