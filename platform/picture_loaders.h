// One loader per picture kind, raising EInvalidGraphic when the file does not decode.
// TPicture::LoadFromFile chooses among them by the file's extension. A bitmap file is
// decoded as it is read, so its bytes are never all in memory beside the picture (the
// preview arrives this way, as large as the opened picture); every other kind takes
// the whole file in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "graphic.h"

class FileReader;

std::unique_ptr<TGraphic> LoadBitmapGraphic(const FileReader& file);
std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file);
