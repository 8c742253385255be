#include "picture.h"

#include <algorithm>
#include <cctype>
#include <span>

#include "errors.h"
#include "file_services.h"
#include "picture_loaders.h"

namespace {

using Loader = std::unique_ptr<TGraphic> (*)(const std::string& path);

// Every kind but the bitmap is decoded from the whole file in memory.
template <std::unique_ptr<TGraphic> (*Decode)(std::span<const uint8_t>)>
std::unique_ptr<TGraphic> LoadWholeFile(const std::string& path) {
  return Decode(ReadWholeFileContents(path).Bytes());
}

std::unique_ptr<TGraphic> LoadBitmapFile(const std::string& path) {
  return LoadBitmapGraphic(FileReader(path));
}

// The extension of the file name, without its dot; empty when the name has none.
std::string ExtensionOf(const std::string& path) {
  const std::size_t name = path.find_last_of('/') + 1;  // 0 when there is no folder
  const std::size_t dot = path.find_last_of('.');
  return dot == std::string::npos || dot < name ? std::string() : path.substr(dot + 1);
}

Loader LoaderFor(const std::string& extension) {
  std::string lower = extension;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "bmp") return LoadBitmapFile;
  if (lower == "jpg" || lower == "jpeg") return LoadWholeFile<LoadJpegGraphic>;
  if (lower == "ico") return LoadWholeFile<LoadIconGraphic>;
  if (lower == "emf") return LoadWholeFile<LoadEnhancedMetafileGraphic>;
  if (lower == "wmf") return LoadWholeFile<LoadMetafileGraphic>;
  throw EInvalidGraphic("Unknown picture file extension (." + extension + ")");
}

}  // namespace

void TPicture::LoadFromFile(const std::string& path) {
  const Loader loader = LoaderFor(ExtensionOf(path));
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
