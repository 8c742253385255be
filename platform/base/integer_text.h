// Whole numbers to text and back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mosaic {

// Parses the whole text as a 32-bit signed number: leading blanks, an optional "+" or
// "-", then decimal digits within the 32-bit signed range, or a hexadecimal number after
// "$", "x", "X", "0x" or "0X" of at most 32 bits, taken as a 32-bit pattern ("$FFFFFFFF"
// is -1). Anything else raises EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(std::string_view text);

// Decimal, no leading zeros.
std::string IntToStr(int64_t value);

}  // namespace mosaic
