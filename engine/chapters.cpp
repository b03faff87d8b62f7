/*
 * Reads a run's scene list into chapters on one time line, and turns typed moments, chapter names
 * and show keys into places to start. ParseChapters checks the list and works out each chapter's
 * time in the show; the lookups and moves rely on its order and only read it. The parsers write
 * their result only on success, so a caller's old value survives a refusal.
 */
#include "engine/chapters.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kNsPerSecond = 1000000000;

// "12345.678" milliseconds, three decimals as traces print them.
bool ParseMs(const std::string& text, uint64_t* ns) {
  const size_t dot = text.find('.');
  // Exactly three decimals make the digits, with the dot skipped, a count of microseconds:
  // "12345.678" becomes 12345678, then 12345678000 ns.
  if (dot == std::string::npos || dot == 0 || text.size() - dot != 4) return false;
  uint64_t us = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    if (text[i] < '0' || text[i] > '9' || us > UINT64_MAX / 100) return false;
    us = us * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  *ns = us * kNsPerUs;
  return true;
}

// Hands out the addresses of the two shared parts, so callers can compare parts by pointer; null
// for an unknown program.
const Part* PartNamed(const std::string& program) {
  if (program == kPartOne.name) return &kPartOne;
  if (program == kPartTwo.name) return &kPartTwo;
  return nullptr;
}

}  // namespace

bool ParseChapters(const std::string& text, Chapters* chapters, std::string* why) {
  Chapters out;
  std::optional<uint64_t> ends[2];
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string program, name, frame, ms, rest;
    fields >> program >> name >> frame >> ms;
    uint64_t ns = 0;
    const Part* part = PartNamed(program);
    if (!part || name.empty() || !ParseMs(ms, &ns) || (fields >> rest)) {
      *why = "line " + std::to_string(number) + " is not PROGRAM SCENE FRAME MS";
      return false;
    }
    const int index = part == &kPartOne ? 0 : 1;
    if (name == "end") {
      ends[index] = ns;
      continue;
    }
    // Refuses a scene after its own part's end, a part one scene after anything of part two, and a
    // time earlier than the previous scene of the same part; equal times pass.
    if (ends[index] || (index == 0 && ends[1]) || (index == 0 && !out.list.empty() &&
                                                    out.list.back().part == &kPartTwo) ||
        (!out.list.empty() && out.list.back().part == part && out.list.back().part_ns > ns)) {
      *why = "line " + std::to_string(number) + " is out of the show's order";
      return false;
    }
    out.list.push_back({name, part, ns, 0});
  }
  if (!ends[0] || !ends[1] || out.list.empty()) {
    *why = "the scenes of both parts and their ends are not all there";
    return false;
  }
  out.part_one_ns = *ends[0];
  out.show_ns = *ends[0] + *ends[1];
  // Only now is part one's length sure to be known. If it ends at 60 s, a part two scene at 5 s
  // lies at 65 s.
  for (Chapter& c : out.list) c.show_ns = c.part == &kPartOne ? c.part_ns : out.part_one_ns + c.part_ns;
  *chapters = std::move(out);
  return true;
}

bool ReadChapters(const std::filesystem::path& file, Chapters* chapters, std::string* why) {
  std::ifstream in(file);
  if (!in) {
    *why = "cannot read " + file.string();
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (ParseChapters(text.str(), chapters, why)) return true;
  *why = file.string() + ": " + *why;
  return false;
}

// Null when no chapter has the name; with duplicates the first wins. The pointer leads into the
// list and holds only while that list is unchanged.
const Chapter* ChapterNamed(const Chapters& chapters, const std::string& name) {
  for (const Chapter& c : chapters.list) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const Chapter* ChapterAt(const Chapters& chapters, uint64_t show_ns) {
  const Chapter* at = chapters.list.empty() ? nullptr : &chapters.list.front();
  for (const Chapter& c : chapters.list) {
    if (c.show_ns <= show_ns) at = &c;
  }
  return at;
}

uint64_t ShowNsOf(const Chapters& chapters, bool part_two_only, const StartAt& start) {
  // A show of part two alone counts from that part's own start, so nothing is added there.
  if (start.part != &kPartTwo || part_two_only) return start.ns;
  return chapters.part_one_ns + start.ns;
}

StartAt MoveBy(const Chapters& chapters, bool part_two_only, uint64_t show_ns,
               vpc::host::ShowKey key) {
  constexpr uint64_t kStep = 10 * kNsPerSecond;
  constexpr uint64_t kJustBegun = 2 * kNsPerSecond;
  using vpc::host::ShowKey;
  // Compared before subtracting, as an unsigned time below 10 s would wrap round.
  if (key == ShowKey::kBack) return {nullptr, show_ns > kStep ? show_ns - kStep : 0};
  if (key == ShowKey::kForward) return {nullptr, show_ns + kStep};
  // The chapters of this show, on its time line.
  std::vector<StartAt> marks;
  for (const Chapter& c : chapters.list) {
    if (!part_two_only || c.part == &kPartTwo) marks.push_back({c.part, c.part_ns});
  }
  const uint64_t end = part_two_only ? chapters.show_ns - chapters.part_one_ns : chapters.show_ns;
  if (key == ShowKey::kNextChapter) {
    for (const StartAt& m : marks) {
      if (ShowNsOf(chapters, part_two_only, m) > show_ns) return m;
    }
    return {nullptr, end + 1};
  }
  StartAt to = marks.empty() ? StartAt{nullptr, 0} : marks.front();
  for (const StartAt& m : marks) {
    // The 2 s are added on the left because show_ns - 2 s would wrap near the start. With chapters
    // at 60 s and 90 s, 91 s goes back to 60 s but 92 s to 90 s.
    if (ShowNsOf(chapters, part_two_only, m) + kJustBegun <= show_ns) to = m;
  }
  return to;
}

bool ParseMoment(const std::string& text, uint64_t* ns) {
  // Minutes (optional), whole seconds, and tenths to nanoseconds (optional).
  uint64_t minutes = 0, seconds = 0, fraction = 0, scale = kNsPerSecond;
  size_t i = 0;
  auto digits = [&](uint64_t* value, size_t most) {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < most)
      *value = *value * 10 + static_cast<uint64_t>(text[i++] - '0');
    return i > from;
  };
  // These digits are seconds unless a colon follows, which makes them minutes. The limit of six
  // keeps the total in nanoseconds far below overflow; a seventh stays unread and fails the length
  // test at the end.
  if (!digits(&seconds, 6)) return false;
  if (i < text.size() && text[i] == ':') {
    ++i;
    minutes = seconds;
    seconds = 0;
    const size_t from = i;
    if (!digits(&seconds, 2) || i - from != 2 || seconds > 59) return false;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t from = i;
    // Each digit is worth a tenth of the one before: ".5" adds 500000000 ns. The ninth counts
    // single nanoseconds, and a tenth digit is refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - from < 9) {
      scale /= 10;
      fraction += static_cast<uint64_t>(text[i++] - '0') * scale;
    }
    if (i == from) return false;
  }
  if (i != text.size()) return false;
  *ns = (minutes * 60 + seconds) * kNsPerSecond + fraction;
  return true;
}

std::string MomentText(uint64_t ns) {
  // Fractions are dropped, not rounded: 151.5 s reads "2:31".
  const uint64_t seconds = ns / kNsPerSecond;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, seconds / 60, seconds % 60);
  return text;
}

bool ParseStartAt(const std::string& text, const Chapters* chapters, StartAt* start,
                  std::string* why) {
  uint64_t ns = 0;
  // Moments are tried first, so text that reads as a number is a time even if a chapter has that
  // name.
  if (ParseMoment(text, &ns)) {
    *start = {nullptr, ns};
    return true;
  }
  if (chapters) {
    if (const Chapter* c = ChapterNamed(*chapters, text)) {
      *start = {c->part, c->part_ns};
      return true;
    }
  }
  std::string names;
  if (chapters) {
    for (const Chapter& c : chapters->list) names += (names.empty() ? "" : ", ") + c.name;
  }
  *why = "expected M:SS, seconds" + (names.empty() ? std::string() : " or a chapter: " + names);
  return false;
}

}  // namespace engine
