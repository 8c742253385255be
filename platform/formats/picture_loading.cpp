// TPicture's loading, defined beside the table of kinds it chooses from: the graphics
// layer declares the picture and knows no file format.
#include "platform/base/errors.h"
#include "platform/formats/kinds.h"
#include "platform/graphics/picture.h"

namespace mosaic {

void TPicture::LoadFromFile(const std::string& path) {
  const PictureLoader loader = ReaderOf(OpenedKindOf(path));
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

}  // namespace mosaic
