/*
 * Checks when an error message gets a closing full stop, which depends on how its last byte
 * compares with ".".
 */
#include <gtest/gtest.h>

#include "platform/framework/application.h"

namespace kv {
namespace {

TEST(ErrorSentence, AFullStopIsAppendedUnlessTheMessageEndsInOneOrBelow) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // An empty message stays empty. The last byte of the Japanese text is above 0x7F, so the
  // comparison must be unsigned: as a negative char it would sort below "." and get no full stop.
  const Case cases[] = {
      {"", ""},
      {"bad BMP file: truncated pixel data", "bad BMP file: truncated pixel data."},
      {"loading failed ($FFFFFFF3).", "loading failed ($FFFFFFF3)."},
      {"ends in a comma,", "ends in a comma,"},   // "," sorts below "."
      {"ends in a bang!", "ends in a bang!"},     // so does "!"
      {"ends in a slash/", "ends in a slash/."},  // "/" sorts above "."
      {"エラーが発生しました", "エラーが発生しました."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorSentence(c.message), c.shown);
  }
}

}  // namespace
}  // namespace kv
