#include "errors.h"
#include "picture_loaders.h"

std::unique_ptr<TGraphic> LoadEnhancedMetafileGraphic(std::span<const uint8_t>) {
  throw EInvalidGraphic("Enhanced metafiles are not supported yet");
}

std::unique_ptr<TGraphic> LoadMetafileGraphic(std::span<const uint8_t>) {
  throw EInvalidGraphic("Metafiles are not supported yet");
}
