// One loader per picture kind, each taking the whole file in memory and raising
// EInvalidGraphic when it does not decode. TPicture::LoadFromFile chooses among them by
// the file's extension.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "graphic.h"

std::unique_ptr<TGraphic> LoadBitmapGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadJpegGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file);
std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file);
