// The unit tests' main. They compare texts in the language the program speaks when no locale names one,
// so they pin that locale themselves before anything reads it: ctest run by hand in a German or French
// session gives the same results as the presets, which set it too.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  for (const char* variable : {"LANGUAGE", "LC_MESSAGES", "LANG"}) unsetenv(variable);
  setenv("LC_ALL", "C", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
