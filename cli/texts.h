// The texts of mosaic-cut's own that are used in more than one place, or are long:
// each is marked for the catalogue (N_) and translated where it is printed (_). Under
// a Russian locale the grid's refusals read as the windows' messages, on one line.
#pragma once

#include <string_view>

namespace mosaic {

// Marks a text for the catalogue where it is defined; it is translated where used.
constexpr const char* N_(const char* text) { return text; }

// A plain name, not passed through N_, so it reads the same in every language. It is not the
// single source of the name: kUsageHint and kHelpText below spell "mosaic-cut" out inside their
// own texts, because a catalogue entry has to be one whole literal, and kTextDomain in
// cli/translation.h spells it again as the catalogue's domain. A new name has to be put in all of
// these places, and in the translations, since nothing ties them together at compile time.
inline constexpr std::string_view kProgramName = "mosaic-cut";

// N_ returns its argument unchanged, so this constant holds the English text, and printing it
// without _() shows English to every user. The English text is also the key that dgettext looks
// up, compared byte by byte: after a change of even one letter or space here the catalogue no
// longer matches, and the English text is shown until the catalogue has the new key. It is a const
// char* and not a string_view like the name above because _() takes a zero-terminated string. It
// ends without a line break, so whoever prints it adds one.
inline constexpr const char* kUsageHint = N_("Try 'mosaic-cut --help' for more information.");

// A grid with fewer than two columns or rows: the windows' "А где же сетка ?".
inline constexpr const char* kNoGridText = N_("no grid: COLUMNS and ROWS must both be 2 or more");

// One catalogue key as a whole: an edit to any line, spaces included, loses the translation of the
// entire help until the catalogue follows. @READ@ and @KINDS@ have to be filled in after _(),
// since the key holds them unfilled, and a translation must keep them. The text is data, never a
// printf format: %n, %r and %c in it are file name patterns. In the raw literal line breaks and
// indents print as typed, and a closing parenthesis directly before a double quote would end it.
// File counts in the examples follow their grids: 4 3 gives 12.bmp, 30 20 gives 600.jpg.
inline constexpr const char* kHelpText =
    N_(R"(Usage: mosaic-cut [OPTION]... COLUMNS ROWS PICTURE...
  or:  mosaic-cut [OPTION]... --tile WIDTHxHEIGHT PICTURE...
Cut each PICTURE (@READ@; its kind told by its content, not its name) into a
grid of COLUMNS x ROWS equal fragments and write them as numbered files, row by row
from the top left: 1.bmp, 2.bmp, ...: of a BMP or JPEG picture the 24-bit BMP files
the mosaic windows' "Разделить" writes, of another picture files that keep all of
it (see --format). COLUMNS and ROWS are whole numbers of 2 or more in decimal
digits; the picture must divide evenly by the grid. Every file appears whole:
nothing is left under a fragment's name when a picture is damaged or a write fails,
and a failure at any step leaves the folder exactly as it was.

  -o, --output=DIR       write into DIR (default: Moz in the current folder); with
                         several pictures, into DIR/NAME for each picture NAME.EXT
                         (DIR/NAME.EXT when NAME is empty, "." or "..")
      --overwrite        replace the files of an earlier cut in the folder: those
                         under this cut's names and the pattern's other names of
                         this kind (without it they refuse the cut; files under
                         other names are never touched)
      --tile=WxH         fragments of W x H pixels instead of COLUMNS ROWS
      --margin=N|X,Y     the grid starts N pixels in from every edge (X across,
                         Y down); --tile and COLUMNS ROWS count inside it
      --spacing=N|X,Y    N pixels between neighbouring tiles, in no tile
      --overlap=N        each tile reaches N pixels further on every side, within
                         the picture (the tiles at its edges are that much smaller)
      --remainder=RULE   a grid that does not divide the picture: refuse (the
                         default), keep (the last column and row take what is
                         left) or drop (those pixels go into no tile)
      --name=PATTERN     file names from PATTERN (default %n): %n the fragment's
                         number, %r its row, %c its column (all from 1), each with an
                         optional zero-padded width (%3n: 007), %% a percent sign;
                         the extension is added
  -f, --format=KIND      the fragments' kind, in any case (jpg for jpeg), one of:
                         @KINDS@
                         by default a picture's own kind where fragments are
                         written in it, so every channel, the depth and the
                         colour profile are kept (PNG into PNG); PNG for the
                         other kinds read; BMP for BMP and JPEG pictures
                           bmp   24-bit BMP files, those of the windows
                           png   PNG files of the picture's channels and depth
                                 (24-bit of a BMP or JPEG picture)
                           tiff  TIFF files of the picture's samples and depth
                           jpeg  for a JPEG picture only: each fragment cut from
                                 its file without decoding it, so without loss,
                                 with every marker copied (colour profile, EXIF,
                                 comments), as 'jpegtran -copy all -crop' does; the
                                 fragments' sides must be whole blocks of 8 or 16
                                 pixels, as the picture's sampling has them
      --background=COLOR where the fragments' kind keeps no transparency (BMP),
                         lay the picture on COLOR first; without it such a cut is
                         refused. COLOR: #rgb, #rrggbb or a CSS basic name (white,
                         black, gray, silver, red, maroon, yellow, olive, lime,
                         green, aqua, teal, blue, navy, fuchsia, purple)
                         16-bit samples into an 8-bit kind are rounded to the
                         nearest 8-bit value, as libpng's scaling does
  -j, --jobs=N           cut N pictures at a time (default: the usable processors)
      --manifest=FILE    write FILE, a list of every fragment: its file (in the
                         output folder), row, column, number and rectangle in the
                         picture (x, y, width, height in pixels, overlap included);
                         CSV when FILE ends in .csv, else JSON; one file for all
                         the pictures, written once their fragments are in place
      --preview=FILE     write FILE, a PNG picture of the cut of one picture: its
                         fragments one pixel apart with dotted lines between them,
                         as the windows show it, scaled down to fit
      --preview-size=N   the preview's longer side at most N pixels (default 1600)
      --dry-run          write only the manifest and the preview, no fragment;
                         the output folder is only looked at
      --auto-orient      turn each picture upright by the orientation it was
                         stored in (a photo's EXIF orientation) before the grid
                         is laid on it, as ImageMagick's -auto-orient does; with
                         -f jpeg without loss, as 'jpegtran -perfect' turns, and
                         refused where a side the turn moves is not whole blocks.
                         Without it a picture stored turned is cut as stored,
                         and a line on standard error says so
      --page=N           cut page N (from 1) of a TIFF file of several pages
  -q, --quiet            no progress line, no line about a picture stored turned
  -h, --help             show this help and exit
      --version          show the version and exit
A long option may be shortened to any beginning that names it alone (--out=DIR);
"--" ends the options.

A progress line is shown on standard error when it is a terminal (not TERM=dumb).
Exit status:
  0  every picture was cut
  1  a picture failed: it is unreadable or damaged, the grid does not fit it, or
     its folder cannot take its files (each reported as "mosaic-cut: PICTURE:
     message"; the others are still cut)
  2  a usage error, known from the command line alone before any picture is read:
     an unknown option, a count that is not 2 or more, a missing picture

Examples:
  mosaic-cut 4 3 photo.jpg                  Moz/1.bmp ... Moz/12.bmp
  mosaic-cut -o tiles --tile 256x256 --name 'tile_%3r_%3c' map.bmp
                                            tiles/tile_001_001.bmp ...
  mosaic-cut -o out 4 3 *.jpg               out/NAME/1.bmp ... for each NAME.jpg
  mosaic-cut --overwrite 2 2 photo.jpg      the earlier cut in Moz replaced as one set
  mosaic-cut -f png 4 3 photo.jpg           Moz/1.png ...: the BMP files' pixels
  mosaic-cut -f jpeg 30 20 photo.jpg        Moz/1.jpg ... Moz/600.jpg, without loss
  mosaic-cut --auto-orient 4 3 photo.jpg    the fragments of the photo upright
  mosaic-cut --margin 1 --spacing 2 --tile 62x62 -f png sheet.bmp
                                            the frames of a sprite sheet, PNG files
  mosaic-cut -f bmp --background white 4 4 logo.png
                                            BMP files, the transparency laid on white
  mosaic-cut --overlap 8 30 20 photo.jpg
                                            tiles reaching 8 pixels into their neighbours
  mosaic-cut --tile 256x256 --remainder keep map.bmp
                                            the last column and row smaller
  mosaic-cut --manifest tiles.json 4 3 photo.jpg
                                            Moz/1.bmp ... and where each came from
  mosaic-cut --dry-run --preview cut.png --manifest cut.csv 4 3 photo.jpg
                                            the cut shown and listed, Moz untouched
  parallel mosaic-cut -q -o 'out/{/.}' 10 10 {} ::: ./*.jpg
                                            one process a picture
)");

}  // namespace mosaic
