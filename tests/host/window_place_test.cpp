/*
 * Checks that a window's position, size and full-screen flag survive being written to a file and
 * read back, and that malformed or missing files are refused. Each test works in a fresh temporary
 * folder, removed with its contents afterwards.
 */
#include "vpc/host/window_place.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vpc::host {
namespace {

class WindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/qwplace-XXXXXX";
    dir_ = mkdtemp(pattern);
    file_ = dir_ + "/window.place";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream truncates the file and closes it at the end of the statement, so a read
  // that follows sees just this text.
  void Put(const std::string& text) { std::ofstream(file_) << text; }

  std::string dir_, file_;
};

TEST_F(WindowPlaceTest, WrittenPlaceReadsBack) {
  // A negative x, then the extremes: width 1 and height 16384, where 0 and 16385 are refused
  // below.
  for (const WindowPlace& written : {WindowPlace{-40, 12, 1280, 960, true},
                                     WindowPlace{0, 0, 1, 16384, false}}) {
    std::string why;
    ASSERT_TRUE(WriteWindowPlace(file_, written, &why)) << why;
    WindowPlace read;
    ASSERT_TRUE(ReadWindowPlace(file_, &read));
    EXPECT_EQ(read.x, written.x);
    EXPECT_EQ(read.y, written.y);
    EXPECT_EQ(read.w, written.w);
    EXPECT_EQ(read.h, written.h);
    EXPECT_EQ(read.full_screen, written.full_screen);
  }
}

TEST_F(WindowPlaceTest, AnythingElseIsNoPlaceAndLeavesThePlaceAlone) {
  const char* const texts[] = {
      "",                        // empty
      "10 20 640 480",           // no full-screen flag
      "10 20 640 480 2",         // a flag of neither 0 nor 1
      "10 20 0 480 0",           // no width
      "10 20 640 16385 0",       // taller than any screen
      "10 20 640 480 0 7",       // something after the flag
      "ten 20 640 480 0",        // no number
      "10 20 99999999999 480 0", // beyond an int
  };
  for (const char* text : texts) {
    Put(text);
    // Values unlike those in the texts: storing "10 20 640 480 0 7" before noticing the 7 would
    // leave x at 10, not 1.
    WindowPlace place{1, 2, 3, 4, true};
    EXPECT_FALSE(ReadWindowPlace(file_, &place)) << '"' << text << '"';
    EXPECT_EQ(place.x, 1) << text;
    EXPECT_EQ(place.w, 3) << text;
  }
  WindowPlace place;
  EXPECT_FALSE(ReadWindowPlace(dir_ + "/missing", &place));
  std::string why;
  EXPECT_FALSE(WriteWindowPlace(dir_ + "/no/such/folder/file", place, &why));
  EXPECT_NE(why.find("no/such/folder"), std::string::npos) << why;
}

}  // namespace
}  // namespace vpc::host
