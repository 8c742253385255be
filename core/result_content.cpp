/*
 * Picks the result window's layout from MessageMode; only the mosaic branch touches the fragment
 * list.
 */
#include "core/result_content.h"

#include <string>

#include "core/cutting.h"
#include "core/texts.h"

namespace mosaic {

void BuildResultContent(const MosaicState& state, const TPicture& picture, FragmentList& list,
                        ResultWindowPort& result, TApplication& app) {
  if (state.MessageMode != 0) {
    result.SetLayout(TResultLayout::Message);
    result.SetStatusText("");
    return;
  }
  result.SetLayout(TResultLayout::Mosaic);
  CreateFragments(list, state, picture);
  // Set before PrepareMosaic, so the text is already set if that call raises.
  result.SetStatusText(std::string(kPreparedStatus));
  PrepareMosaic(state, picture, list, result, app);
}

}  // namespace mosaic
