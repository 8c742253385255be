// What a screen reader says for the windows' controls (over AT-SPI on Linux): every
// control gets a name of its own, the two grid fields "columns" and "rows" rather than
// the group's "Сетка", and the picture areas say what they show. Buttons, group boxes
// and labels are named by their captions; the status panels by their text.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

class QScrollArea;
class QStatusBar;
class QWidget;

namespace mosaic {

// The UTF-8 text as a QString.
QString Utf8(std::string_view text);

// Sets the accessible name, and the description unless it is empty.
void SetAccessibleText(QWidget& control, std::string_view name, std::string_view description = {});

// Names a scroll box's two scroll bars, and a status bar with its size grip.
void NameScrollBars(QScrollArea& area);
void NameStatusBar(QStatusBar& bar);

// "25 фрагментов", with the form of the word that Russian takes after `count`.
QString FragmentCountText(int64_t count);

// The main window's picture area: "Рисунок 500 × 400 pixels", or that none is open.
QString PictureAreaName(bool loaded, int64_t width, int64_t height);

// The result window's preview: "Мозаика 5 × 5, 25 фрагментов".
QString PreviewAreaName(int64_t columns, int64_t rows, int64_t fragments);

}  // namespace mosaic
