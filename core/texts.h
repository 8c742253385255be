// The system's own texts, byte for byte (UTF-8). "\n" is the line feed, "\r" the
// carriage return; each ends a line where a label draws the text.
#pragma once

#include <string_view>

namespace mosaic {

inline constexpr std::string_view kNoPictureMessage =
    "Будем делать мозаику без картинки ? \nНу ты даешь !";
inline constexpr std::string_view kNoGridMessage = "А где же сетка ? \nНу ты даешь !";
inline constexpr std::string_view kNotDivisibleMessage =
    "Рисунок не делится\r на заданное число фрагментов.\rИзмените параметры сетки !";

inline constexpr std::string_view kPreparedStatus = "Рисунок приготовлен для разбивки на фрагменты";
inline constexpr std::string_view kSavedStatus =
    "Рисунок успешно разделен на фрагменты. Файлы мозаики находятся в папке ";

// "Разделить" with fragments that are not the picture's (a failed conversion, an
// interrupted cutting, a list that does not match the grid).
inline constexpr std::string_view kNotCutMessage = "Cannot save the fragments: the picture has not been cut";

// The fallback for a folder beside the executable that may not be written: "Moz" in the
// pictures folder, which needs a home folder.
inline constexpr std::string_view kNoHomeMessage = "Cannot find the pictures folder: there is no home folder";

}  // namespace mosaic
