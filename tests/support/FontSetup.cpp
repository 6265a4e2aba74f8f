// Every test of the program this is linked into, and every host such a test
// starts, sees the test fonts alone: set before main, so before fontconfig
// first reads its configuration.
#include <cstdlib>

namespace {

[[maybe_unused]] const int kFontsChosen = setenv("FONTCONFIG_FILE", QUORVELS_TEST_FONTS, 1);

}  // namespace
