/*
 * Wraps the pixels drawn from either metafile kind in a TMetafile; exceptions from the renderers
 * pass through to the caller.
 */
#include "metafile_renderers.h"
#include "picture_loaders.h"
#include "rendered_graphic.h"

std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t> file) {
  return std::make_unique<TMetafile>(RenderEnhancedMetafile(file), /*enhanced=*/true);
}

std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t> file) {
  return std::make_unique<TMetafile>(RenderWindowsMetafile(file), /*enhanced=*/false);
}
