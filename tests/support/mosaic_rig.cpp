#include "support/mosaic_rig.h"

#include "core/acceptance.h"
#include "core/cutting.h"
#include "core/texts.h"

namespace mosaic {

MosaicRig::MosaicRig(std::string exe_name) : app(std::move(exe_name)) {
  result.SetShowHandler([this] {
    if (state.MessageMode != 0) {
      result.SetStatusText("");
      return;
    }
    CreateFragments(result.Fragments(), state, main.Picture());
    result.SetStatusText(std::string(kPreparedStatus));
    PrepareMosaic(state, main.Picture(), result.Fragments(), result, app);
  });
}

void MosaicRig::Open(std::unique_ptr<TGraphic> graphic) {
  main.MutablePicture().SetGraphic(std::move(graphic));
  state.PictureLoaded = 1;
}

void MosaicRig::Accept(std::string columns, std::string rows) {
  main.SetGridTexts(std::move(columns), std::move(rows));
  OkButtonClick(state, main, result);
}

}  // namespace mosaic
