// The names of the fragment files. Fragment k (counted from 0, row by row from the top
// left) has the number k + 1 and lies in row k div columns and column k mod columns;
// the windows name its file by the number alone ("7.bmp"), and a name pattern may also
// use the row and column (both counted from 1, like the number) and zero-pad each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mosaic {

// The extension of the files the windows write.
inline constexpr std::string_view kBmpExtension = "bmp";

struct FragmentPlace {
  int32_t number = 0;  // from 1
  int32_t row = 0;     // from 1
  int32_t column = 0;  // from 1
};

// Where fragment `k` of a grid of `columns` columns lies.
FragmentPlace PlaceOf(int32_t k, int32_t columns);

// A pattern of file names without the extension: "%n" stands for the number, "%r" for
// the row, "%c" for the column, each optionally zero-padded to a width of 1 to 9
// digits ("%3n": 007), and "%%" for a percent sign; the rest is taken as it stands. So
// that no two fragments share a name, a pattern holds "%n", or both "%r" and "%c".
class FragmentNamePattern {
 public:
  // The windows' names: the number alone.
  FragmentNamePattern();
  // Raises EConvertError naming what is wrong with `pattern`: an unknown or unfinished
  // field, a "/" (names, not folders), or no field that tells the fragments apart.
  explicit FragmentNamePattern(const std::string& pattern);

  // The file name of the fragment at `place`: the pattern filled in, a dot and `extension`.
  std::string NameOf(const FragmentPlace& place, std::string_view extension) const;

  // Whether `file_name` is the name NameOf gives some fragment of some grid, with
  // `extension`: every field a number from 1 written as NameOf writes it (zero-padded
  // to its width, no other leading zero), each field on its own, since the grid of an
  // earlier cut is not known. Tells the files of earlier cuts under this pattern.
  bool Matches(std::string_view file_name, std::string_view extension) const;

 private:
  struct Piece {
    char field = 0;  // 'n', 'r', 'c', or 0 for the text
    int width = 0;
    std::string text;
  };
  bool MatchesFrom(std::size_t piece, std::string_view stem, std::size_t at, std::vector<int8_t>& known) const;

  std::vector<Piece> pieces_;
};

}  // namespace mosaic
