#include "core/fragments.h"

#include "core/mosaic_state.h"
#include "core/tile_size.h"
#include "platform/graphics/picture.h"

namespace mosaic {

void CreateFragments(FragmentList& list, const MosaicState& state, const TPicture& picture) {
  ReleaseFragments(list);
  // Blanks are seen when a cutting stops early or cannot convert the picture; giving
  // them the new tile size makes them look like fragments that are still to come.
  int32_t width = TileSide(picture.Width(), state.GridColumns);
  int32_t height = TileSide(picture.Height(), state.GridRows);
  if (width == 0 || height == 0) width = height = 0;
  // One white picture shared by every blank (copy on write): a blank that is drawn on
  // or cut into gets its own pixels, the others keep the white. Its pixels cost nothing
  // until drawn on, so blanks for a picture that then cannot be cut (a metafile with a
  // huge frame) cost nothing either.
  TBitmap white;
  white.SetPixelFormat(TPixelFormat::pf24bit);
  white.MakeBlank(width, height);
  std::vector<std::unique_ptr<TBitmap>> blanks;
  blanks.reserve(state.FragmentCount > 0 ? static_cast<std::size_t>(state.FragmentCount) : 0);
  for (int32_t k = 0; k < state.FragmentCount; ++k) {
    auto blank = std::make_unique<TBitmap>();
    blank->Assign(white);
    blanks.push_back(std::move(blank));
  }
  list.Fragments = std::move(blanks);
}

void ReleaseFragments(FragmentList& list) {
  list.Fragments.clear();
  list.CutCount = 0;
}

}  // namespace mosaic
