#include "errors.h"
#include "picture_loaders.h"

std::unique_ptr<TGraphic> LoadIconGraphic(std::span<const uint8_t>) {
  throw EInvalidGraphic("Icons are not supported yet");
}
