// The texts the windows compose or show besides their designed ones, byte for byte
// (UTF-8). The captions, titles and buttons are in the windows' .ui forms; the texts of
// the mosaic operations are in core/texts.h.
#pragma once

#include <string_view>

namespace mosaic {

// The main window's labels of the opened picture's size: "ширина: 500 pixel".
inline constexpr std::string_view kWidthLabel = "ширина: ";
inline constexpr std::string_view kHeightLabel = "высота: ";
inline constexpr std::string_view kPixelUnit = " pixel";

// A drop that is not exactly one picture file.
inline constexpr std::string_view kDropRefusedMessage = "Cannot open the dropped items: drop one picture file";

// The name of the open dialog's first file-type entry, which takes every kind the
// loader opens; the other entries are named in the table of kinds
// (platform/formats/kinds.h).
inline constexpr std::string_view kAllPicturesFilter = "All";

// The cutting's progress bar: fragments done / all fragments.
inline constexpr std::string_view kProgressFormat = "%v / %m";

// The result window's status text after a split, as a tooltip: a double-click opens the folder.
inline constexpr std::string_view kOpenFolderHint = "Двойной щелчок открывает папку";

// The folder opener's error, "Cannot open folder /x/Moz/: no file manager took it
// (xdg-open ended with exit status 3)": the folder, then the reason.
inline constexpr std::string_view kFolderNotOpened = "Cannot open folder ";
inline constexpr std::string_view kNoFileManager = ": no file manager took it";

// The command line (standard output for --help, standard error for a usage error).
inline constexpr std::string_view kUsage =
    "Usage: mosaic [FILE]\n"
    "Cuts a picture into a mosaic of equal fragments, written as numbered BMP files.\n"
    "FILE is a picture (BMP, JPEG, icon, EMF or WMF) to open at start-up.\n";
inline constexpr std::string_view kUsageHint = "Try 'mosaic --help' for more information.";

// What the windows tell a screen reader (accessible names and descriptions): which
// control is which, and what the picture areas show.
inline constexpr std::string_view kColumnsFieldName = "Число столбцов сетки";
inline constexpr std::string_view kRowsFieldName = "Число строк сетки";
inline constexpr std::string_view kGridFieldDescription = "Целое число от 1, только цифры";
inline constexpr std::string_view kNoPictureName = "Рисунок не открыт";
inline constexpr std::string_view kPictureName = "Рисунок ";  // + "500 × 400 pixel"
inline constexpr std::string_view kOpenedPictureName = "Открытый рисунок";
inline constexpr std::string_view kPreviewName = "Мозаика ";  // + "5 × 5, 25 фрагментов"
inline constexpr std::string_view kPreviewPictureName = "Рисунок, разбитый на фрагменты";
inline constexpr std::string_view kNoPreviewName = "Мозаика не готова";
// The three forms of "fragment" after a count: 1, 21 фрагмент; 2, 3, 4 фрагмента; 5 to 20 фрагментов.
inline constexpr std::array<std::string_view, 3> kFragmentWords = {"фрагмент", "фрагмента", "фрагментов"};
inline constexpr std::string_view kDialogPreviewName = "Просмотр выбранного рисунка";
inline constexpr std::string_view kStatusBarName = "Строка состояния";
inline constexpr std::string_view kSizeGripName = "Изменение размера окна";
inline constexpr std::string_view kHorizontalScrollName = "Прокрутка по горизонтали";
inline constexpr std::string_view kVerticalScrollName = "Прокрутка по вертикали";
inline constexpr std::string_view kProgressName = "Разрезано фрагментов";

// The title of the error box.
inline constexpr std::string_view kErrorBoxTitle = "mosaic";

}  // namespace mosaic
