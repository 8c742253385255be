// MosaicState: the one record of state that both windows share, for the whole run.
#pragma once

#include <cstdint>
#include <string>

namespace mosaic {

struct MosaicState {
  int32_t PictureLoaded = 0;   // 1 once a picture file has been loaded; never reset
  int32_t MessageMode = 0;     // 1: the result window shows a message; 0: the mosaic
  int32_t MessageIcon = 0;     // face picture 0, 1 or 2 of the result window
  std::string PictureFileName; // full path of the last picture opened (UTF-8)
  int32_t GridColumns = 0;     // the three grid fields change together, and only
  int32_t GridRows = 0;        // when a grid is accepted
  int32_t FragmentCount = 0;   // GridColumns * GridRows
};

}  // namespace mosaic
