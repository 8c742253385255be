#include "platform/graphics/picture.h"

#include "platform/base/errors.h"
#include "platform/formats/registry.h"

namespace mosaic {

void TPicture::LoadFromFile(const std::string& path) {
  const PictureLoader loader = LoaderFor(ExtensionOf(path));
  // The loaders' messages say what is wrong with the data; name the file in front. A
  // file that cannot be read raises EInOutError, which names it already.
  const std::string context = "Cannot load picture " + path + ": ";
  try {
    graphic_ = loader(path);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(context + e.what());
  } catch (const EOutOfResources& e) {
    throw EOutOfResources(context + e.what());
  }
}

int32_t TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int32_t TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

}  // namespace mosaic
