/*
 * Pins down when ErrorBoxText adds a full stop: the message's last byte decides, and one above '.'
 * (0x2E) gets the stop, while '.' itself and lower bytes such as ')' leave the text unchanged.
 */
#include "platform/base/error_message.h"

#include <gtest/gtest.h>

#include <string>

using namespace mosaic;

namespace {

struct BoxCase {
  std::string message;
  std::string shown;
};

class ErrorBoxTextCase : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ErrorBoxTextCase, AddsAFullStopAfterBytesThatSortAfterIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().shown);
}

// Bytes must compare as unsigned: 0xB8 and 0xFF would be negative in a signed char and lose their
// full stop. An empty message has no last byte and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextCase,
    ::testing::Values(
        BoxCase{"x", "x."}, BoxCase{"x.", "x."}, BoxCase{"(.png)", "(.png)"},
        BoxCase{"abc1", "abc1."},  // '1' is 0x31, after '.'
        BoxCase{"", ""},
        BoxCase{"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        BoxCase{"Floating point division by zero", "Floating point division by zero."},
        BoxCase{"Ну ты даешь !", "Ну ты даешь !"},  // '!' is 0x21, before '.'
        BoxCase{"Измените параметры сетки", "Измените параметры сетки."},  // last byte 0xB8
        BoxCase{"a-", "a-"},      // 0x2D, just before '.'
        BoxCase{"a/", "a/."},     // 0x2F, just after '.'
        BoxCase{"line\n", "line\n"}, BoxCase{"a ", "a "}, BoxCase{"\xff", "\xff."}));

}  // namespace
