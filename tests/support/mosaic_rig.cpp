/*
 * Drives the core functions through the fake windows and one shared state: a picture is opened
 * first, then Accept enters the grid texts before it runs the OK click.
 */
#include "support/mosaic_rig.h"

#include "core/acceptance.h"
#include "core/picture_opening.h"
#include "core/result_content.h"

namespace mosaic {

MosaicRig::MosaicRig(std::string exe_name, std::unique_ptr<FakeResultWindow> result_window)
    : result_window_(std::move(result_window)), result(*result_window_), app(std::move(exe_name)) {
  // The handler captures this, so the rig must not move; it reads the picture at each showing.
  result.SetShowHandler(
      [this] { BuildResultContent(state, main.Picture(), result.Fragments(), result, app); });
}

void MosaicRig::Open(std::unique_ptr<TGraphic> graphic) {
  main.MutablePicture().SetGraphic(std::move(graphic));
  PictureOpened(state, "");
}

void MosaicRig::OpenFile(const std::string& path) { OpenPictureFile(state, main.MutablePicture(), path); }

void MosaicRig::Accept(std::string columns, std::string rows) {
  main.SetGridTexts(std::move(columns), std::move(rows));
  OkButtonClick(state, main, result);
}

}  // namespace mosaic
