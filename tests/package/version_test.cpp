// SPDX-License-Identifier: MIT
// bravik.h states the version of the project (CMake's project(VERSION), handed to this test),
// which also names the library's files, its SONAME and the packages; and the library says
// the same at run time.
#include <gtest/gtest.h>

#include <string>

#include "bravik.h"

namespace {

TEST(Version, TheHeaderCarriesTheProjectVersion) {
  EXPECT_EQ(BRAVIK_VERSION_MAJOR, BRAVIK_PROJECT_VERSION_MAJOR);
  EXPECT_EQ(BRAVIK_VERSION_MINOR, BRAVIK_PROJECT_VERSION_MINOR);
  EXPECT_EQ(BRAVIK_VERSION_PATCH, BRAVIK_PROJECT_VERSION_PATCH);
  EXPECT_STREQ(BRAVIK_VERSION_STRING, BRAVIK_PROJECT_VERSION);
}

TEST(Version, TheVersionStringIsMadeOfTheThreeNumbers) {
  EXPECT_EQ(std::string(BRAVIK_VERSION_STRING), std::to_string(BRAVIK_VERSION_MAJOR) + "." +
                                                    std::to_string(BRAVIK_VERSION_MINOR) + "." +
                                                    std::to_string(BRAVIK_VERSION_PATCH));
}

TEST(Version, TheLibraryReportsTheProjectVersion) {
  const char* version = BV_GetVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, BRAVIK_PROJECT_VERSION);
}

}  // namespace
