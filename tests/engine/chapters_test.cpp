// The show's chapters as a run lists its scenes, and the moments a user
// names to start at.
#include <gtest/gtest.h>

#include <string>

#include "engine/chapters.h"

namespace {

// Nanoseconds in a millisecond.
constexpr uint64_t kMs = 1000000;

// The last field is milliseconds with three decimals, counted from the start of the line's own
// part.
const char kRun[] =
    "# a comment\n"
    "qwpart1 initialization 1 13.414\n"
    "qwpart1 crash 415 5920.060\n"
    "qwpart1 end 9791 139701.323\n"
    "qwpart2 opening 1 13.140\n"
    "qwpart2 greetings 6139 87588.699\n"
    "qwpart2 end 15123 215773.600\n";

TEST(Chapters, PartTwosScenesFollowOnWherePartOneEnded) {
  engine::Chapters c;
  std::string why;
  ASSERT_TRUE(engine::ParseChapters(kRun, &c, &why)) << why;
  // The comment and the two "end" lines make no chapter. The ends give the lengths: 139701.323 ms
  // becomes 139701323000 ns.
  ASSERT_EQ(c.list.size(), 4u);
  EXPECT_EQ(c.part_one_ns, 139701323000u);
  EXPECT_EQ(c.show_ns, 139701323000u + 215773600000u);
  EXPECT_EQ(c.list[1].name, "crash");
  EXPECT_EQ(c.list[1].part, &engine::kPartOne);
  EXPECT_EQ(c.list[1].show_ns, 5920060000u);
  EXPECT_EQ(c.list[3].part, &engine::kPartTwo);
  EXPECT_EQ(c.list[3].part_ns, 87588699000u);
  // A part two scene keeps its time within the part and also gets one in the show: 139.701323 +
  // 87.588699 = 227.290022 s.
  EXPECT_EQ(c.list[3].show_ns, 139701323000u + 87588699000u);

  EXPECT_EQ(engine::ChapterNamed(c, "greetings"), &c.list[3]);
  EXPECT_EQ(engine::ChapterNamed(c, "end"), nullptr);
  EXPECT_EQ(engine::ChapterAt(c, 0), &c.list[0]);
  // A chapter starts exactly on its own time; one nanosecond earlier still belongs to the chapter
  // before.
  EXPECT_EQ(engine::ChapterAt(c, 5920060000u - 1), &c.list[0]);
  EXPECT_EQ(engine::ChapterAt(c, 5920060000u), &c.list[1]);
  // Part two has begun here, but its first scene comes 13.14 ms later, so part one's last chapter
  // still holds.
  EXPECT_EQ(engine::ChapterAt(c, 139701323000u), &c.list[1]);
  EXPECT_EQ(engine::ChapterAt(c, 139701323000u + 13140000u), &c.list[2]);
  // 1000 s lies past the show's end at about 355 s and gives the last chapter rather than none.
  EXPECT_EQ(engine::ChapterAt(c, 1000000 * kMs), &c.list[3]);
}

TEST(Chapters, ALineOutOfPlaceOrAMissingEndIsRefused) {
  const char* cases[] = {
      "",
      "qwpart1 crash 415 5920.060\nqwpart1 end 9791 139701.323\n",  // part two missing
      "qwpart1 crash 415 5920.060\nqwpart2 opening 1 13.140\n",     // no ends
      "qwpart1 crash 415 5920.060\nqwpart1 smiley 4 100.000\n"
      "qwpart1 end 9791 139701.323\nqwpart2 end 1 1.000\n",         // back in time
      "qwpart2 opening 1 13.140\nqwpart1 crash 415 5920.060\n"
      "qwpart1 end 9791 139701.323\nqwpart2 end 1 1.000\n",         // part two first
      "qwpart3 crash 415 5920.060\nqwpart1 end 9791 1.000\nqwpart2 end 1 1.000\n",
      "qwpart1 crash 415 5920.06\nqwpart1 end 9791 1.000\nqwpart2 end 1 1.000\n",
      "qwpart1 crash 415 5920.060 more\nqwpart1 end 9791 1.000\nqwpart2 end 1 1.000\n",
  };
  for (const char* text : cases) {
    engine::Chapters c;
    std::string why;
    EXPECT_FALSE(engine::ParseChapters(text, &c, &why)) << text;
    EXPECT_FALSE(why.empty());
  }
}

TEST(Moments, MinutesAndSecondsOrSecondsWithTheirFraction) {
  const std::pair<const char*, uint64_t> good[] = {
      {"0", 0},          {"2:31", 151000 * kMs}, {"151", 151000 * kMs}, {"0:05.5", 5500 * kMs},
      {"12.25", 12250 * kMs}, {"10:00", 600000 * kMs}, {"1.000000001", 1000 * kMs + 1},
  };
  for (const auto& [text, ns] : good) {
    // Starts at 1 so that the case "0" passes only if the parser really writes its result.
    uint64_t got = 1;
    EXPECT_TRUE(engine::ParseMoment(text, &got)) << text;
    EXPECT_EQ(got, ns) << text;
  }
  // After a colon the seconds need two digits and must stay below 60. A point needs digits after
  // it, and a trailing blank is refused too.
  for (const char* bad : {"", "2:3", "2:60", "2:", ":30", "-1", "1.", "1:02:03", "1e3", "two",
                          "2:31 ", "1234567"}) {
    uint64_t got = 0;
    EXPECT_FALSE(engine::ParseMoment(bad, &got)) << bad;
  }
  // The fraction is cut, not rounded: 151.999 s is still 2:31.
  EXPECT_EQ(engine::MomentText(151999 * kMs), "2:31");
  EXPECT_EQ(engine::MomentText(0), "0:00");
}

TEST(Moments, AStartIsAMomentOrAChaptersFirstFrameInItsPart) {
  engine::Chapters c;
  std::string why;
  ASSERT_TRUE(engine::ParseChapters(kRun, &c, &why)) << why;
  engine::StartAt at;
  ASSERT_TRUE(engine::ParseStartAt("4:12", &c, &at, &why));
  // No part means that the moment counts from the start of the show; a chapter's name gives its
  // part and the time within it.
  EXPECT_EQ(at.part, nullptr);
  EXPECT_EQ(at.ns, 252000 * kMs);
  ASSERT_TRUE(engine::ParseStartAt("greetings", &c, &at, &why));
  EXPECT_EQ(at.part, &engine::kPartTwo);
  EXPECT_EQ(at.ns, 87588699000u);
  EXPECT_FALSE(engine::ParseStartAt("credits", &c, &at, &why));
  // The refusal lists the names that would do, in the order of the show.
  EXPECT_NE(why.find("initialization, crash, opening, greetings"), std::string::npos) << why;
  // Without a chapter list a name cannot be looked up, even one that was good above.
  EXPECT_FALSE(engine::ParseStartAt("greetings", nullptr, &at, &why));
}

}  // namespace
