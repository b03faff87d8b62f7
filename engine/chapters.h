// The show's chapters: its scenes by the names a viewer gives them, on the
// time line of the uninterrupted show (part one, then part two from where
// part one ended), as a headless run of the show found them (the build
// writes them to chapters.txt in the demo folder). And the moments a user
// names: "2:31", "151.5", or a chapter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/parts.h"
#include "vpc/host/host.h"

namespace engine {

struct Chapter {
  std::string name;           // "greetings"
  const Part* part = nullptr; // the program it plays in
  uint64_t part_ns = 0;       // its first frame, in that program's virtual time
  uint64_t show_ns = 0;       // the same frame on the show's time line
};

struct Chapters {
  std::vector<Chapter> list;  // in the show's order
  uint64_t part_one_ns = 0;   // part one's last frame: where part two starts
  uint64_t show_ns = 0;       // the show's last frame
};

// From the lines a run's VPC_SCENES file holds ("PROGRAM SCENE FRAME MS",
// each program's "end" among them). False with `why` when they do not
// make a show: both programs ended, scenes in time order.
bool ParseChapters(const std::string& text, Chapters* chapters, std::string* why);
bool ReadChapters(const std::filesystem::path& file, Chapters* chapters, std::string* why);

const Chapter* ChapterNamed(const Chapters& chapters, const std::string& name);
// The chapter playing at `show_ns`: the last one begun by then (the first
// before it begins).
const Chapter* ChapterAt(const Chapters& chapters, uint64_t show_ns);

// Where a show is to start: a time on the show's time line, or a moment of
// one part (a chapter's first frame is one, whatever part one's length on
// the machine that plays it).
struct StartAt {
  const Part* part = nullptr;  // nullptr: `ns` counts on the show's time line
  uint64_t ns = 0;
};

// Where `start` lies on the time line of a show (of part two alone with
// `part_two_only`): a chapter of part two counts from part one's end.
uint64_t ShowNsOf(const Chapters& chapters, bool part_two_only, const StartAt& start);

// Where a show key goes from `show_ns`: 10 s back (not before 0) or on,
// to the chapter before the one playing (the one playing when it began
// less than 2 s ago, as players do) or to the next (past the show's end
// from the last).
StartAt MoveBy(const Chapters& chapters, bool part_two_only, uint64_t show_ns,
               vpc::host::ShowKey key);

// "M:SS", "M:SS.s", "SECONDS" or "SECONDS.s". False for anything else.
bool ParseMoment(const std::string& text, uint64_t* ns);
// A moment as the user reads it, "4:12".
std::string MomentText(uint64_t ns);

// A moment or a chapter's name; false with `why` naming what there is.
bool ParseStartAt(const std::string& text, const Chapters* chapters, StartAt* start,
                  std::string* why);

}  // namespace engine
