// Where a window places its picture in a scroll box, along one side: the rule both
// windows centre by.
#pragma once

#include <cstdint>

namespace mosaic {

// 0 when the picture is longer than the scroll box's outer size; otherwise half of what
// `room` leaves beside `shown`, rounded to the nearest whole number with halves to the
// even neighbour. Each window passes its own `room` (the box's outer or client size) and
// `shown` (the image control's size or the picture's own), and the result may be below
// 0 where `shown` is longer than `room`.
int32_t CentredOffset(int32_t picture, int32_t outer, int32_t room, int32_t shown);

}  // namespace mosaic
