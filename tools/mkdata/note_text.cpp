/*
 * Reads a song text line by line into a Song. Track lines become 64-row columns of cells held by
 * name, pattern lines merge those columns into one grid, and order lines turn pattern names into
 * numbers. Names are looked up as each line is read, so tracks must stand before the patterns that
 * use them, patterns before the orders, and the channel count before the first pattern. Whatever
 * goes wrong in a line is thrown again with its number.
 */
#include "tools/mkdata/note_text.h"

#include <map>
#include <sstream>
#include <stdexcept>

namespace mkdata {
namespace {

// One named column of a pattern, already spread over all 64 rows, so merging tracks needs no
// knowledge of their steps.
struct Track {
  int instrument = 0;
  std::vector<Cell> rows;  // kRows
};

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Octave times twelve plus the semitone: C-4 is 48 and F#2 is 30. Flats and octaves above 7 are
// refused.
int ParseNote(const std::string& t) {
  static const std::map<std::string, int> kNames = {
      {"C-", 0}, {"C#", 1}, {"D-", 2}, {"D#", 3}, {"E-", 4},  {"F-", 5},
      {"F#", 6}, {"G-", 7}, {"G#", 8}, {"A-", 9}, {"A#", 10}, {"B-", 11}};
  if (t.size() != 3 || !kNames.count(t.substr(0, 2)) || t[2] < '0' || t[2] > '7') {
    throw std::runtime_error("not a note: '" + t + "'");
  }
  return (t[2] - '0') * 12 + kNames.at(t.substr(0, 2));
}

Cell ParseToken(const std::string& token, const InstrumentName& instrument, int number) {
  Cell cell;
  std::string head = token;
  std::string volume, effect;
  // The effect is split off before the volume, so the volume has to come first: x@40!A07 gives x,
  // 40 and A07, while x!A07@40 leaves an effect of six characters and is refused.
  if (const size_t bang = head.find('!'); bang != std::string::npos) {
    effect = head.substr(bang + 1);
    head = head.substr(0, bang);
  }
  if (const size_t at = head.find('@'); at != std::string::npos) {
    volume = head.substr(at + 1);
    head = head.substr(0, at);
  }
  if (head == "x") {
    cell.note = instrument.own_note;
  } else if (head == "^") {
    // An empty head, as in a bare @30, falls through to ParseNote and throws; a volume or effect
    // without a note needs the '~'.
    cell.note = kNoteCut;
  } else if (head != "~" && head != ".") {
    cell.note = ParseNote(head);
  }
  // Only a cell that starts a note names the instrument; cuts and lone volumes or effects do not.
  if (cell.note >= 0) cell.instrument = number;
  if (!volume.empty()) {
    cell.volume = std::stoi(volume);
    if (cell.volume < 0 || cell.volume > 64) throw std::runtime_error("volume out of 0..64: " + token);
  }
  if (!effect.empty()) {
    if (effect.size() != 3) throw std::runtime_error("effect must be a letter and two hex digits: " + token);
    const char letter = effect[0];
    if (letter != 'A' && letter != 'B' && letter != 'C' && letter != 'T') {
      throw std::runtime_error("effect not known to the writers: " + token);
    }
    // The cast takes the letter's character code as the enum value, so a new effect needs an
    // enumerator equal to its letter as well as a place in the test above.
    cell.effect = static_cast<Effect>(letter);
    cell.param = static_cast<uint8_t>(std::stoi(effect.substr(1), nullptr, 16));
  }
  return cell;
}

}  // namespace

// Adds to song rather than clearing it; on an error, whatever the earlier lines put there remains.
void ParseSongText(std::string_view text, const std::vector<InstrumentName>& instruments,
                   Song& song) {
  std::map<std::string, Track> tracks;
  std::map<std::string, int> pattern_numbers;
  std::istringstream in{std::string(text)};
  int line_number = 0;
  for (std::string line; std::getline(in, line);) {
    ++line_number;
    // Also catches what std::stoi throws for a word that is no number, so that error gets its line
    // number too.
    try {
      // A comment starts with '#' at the start of a line or after a blank
      // ("A#4" is a note).
      for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
          line.resize(i);
          break;
        }
      }
      const size_t colon = line.find(':');
      // Without a colon, find returns npos and the whole line is the head, as for "speed 3".
      const std::vector<std::string> head = Words(line.substr(0, colon));
      const std::vector<std::string> body =
          colon == std::string::npos ? std::vector<std::string>{} : Words(line.substr(colon + 1));
      if (head.empty()) continue;
      const std::string& keyword = head[0];
      if (keyword == "channels" || keyword == "speed" || keyword == "tempo") {
        if (head.size() != 2) throw std::runtime_error(keyword + " takes one number");
        const int value = std::stoi(head[1]);
        (keyword == "channels" ? song.channels : keyword == "speed" ? song.speed : song.tempo) = value;
      } else if (keyword == "track") {
        if (head.size() != 3 || body.empty()) throw std::runtime_error("track NAME INSTRUMENT/STEP: TOKENS");
        const size_t slash = head[2].find('/');
        const std::string name = head[2].substr(0, slash);
        const int step = slash == std::string::npos ? 1 : std::stoi(head[2].substr(slash + 1));
        if (step < 1 || step > kRows) throw std::runtime_error("step out of 1..64");
        int number = 0;
        for (size_t i = 0; i < instruments.size(); ++i) {
          // Numbers count from 1, leaving 0 to mean not found. If a name is listed twice, the
          // later one is used.
          if (instruments[i].name == name) number = static_cast<int>(i) + 1;
        }
        if (number == 0) throw std::runtime_error("no instrument '" + name + "'");
        std::vector<std::string> tokens;
        for (const std::string& word : body) {
          const size_t star = word.find('*');
          const int times = star == std::string::npos ? 1 : std::stoi(word.substr(star + 1));
          if (times < 1) throw std::runtime_error("repeat count below 1: " + word);
          // Repeats are written out before the steps are laid, so x*3 takes three steps, just as x
          // x x does.
          for (int i = 0; i < times; ++i) tokens.push_back(word.substr(0, star));
        }
        Track track{number, std::vector<Cell>(kRows)};
        // Tokens wrap round until the rows run out. ". x" at step 4 puts x on rows 4, 12, 20 and
        // so on; tokens beyond 64 / step are never read.
        for (int row = 0, k = 0; row < kRows; row += step, ++k) {
          track.rows[row] = ParseToken(tokens[k % tokens.size()], instruments[number - 1], number);
        }
        if (!tracks.emplace(head[1], track).second) throw std::runtime_error("track " + head[1] + " twice");
      } else if (keyword == "pattern") {
        if (head.size() != 2) throw std::runtime_error("pattern NAME: TRACKS");
        // The grid is sized by the channel count at this point, so changing the count after a
        // pattern would leave that pattern's cells laid out for the old one.
        if (static_cast<int>(body.size()) != song.channels) {
          throw std::runtime_error("pattern " + head[1] + " needs one entry per channel");
        }
        Pattern pattern{head[1], std::vector<Cell>(static_cast<size_t>(kRows) * song.channels)};
        for (int channel = 0; channel < song.channels; ++channel) {
          std::istringstream parts(body[channel]);
          for (std::string part; std::getline(parts, part, '+');) {
            if (part == "-") continue;
            if (!tracks.count(part)) throw std::runtime_error("no track '" + part + "'");
            for (int row = 0; row < kRows; ++row) {
              const Cell& from = tracks[part].rows[row];
              // An empty row must not reach the collision test, or two tracks could never share a
              // channel.
              if (from.note == kNoNote && from.volume < 0 && from.effect == Effect::kNone) continue;
              Cell& to = pattern.cells[static_cast<size_t>(row) * song.channels + channel];
              // An effect alone joins whatever note the row has; anything
              // else wants the cell to itself.
              const bool effect_only = from.note == kNoNote && from.volume < 0;
              // The note or volume already in the cell stays, and only the effect is added.
              if (effect_only && to.effect == Effect::kNone) {
                to.effect = from.effect;
                to.param = from.param;
                continue;
              }
              // The same join the other way round: the cell holds at most an effect, and the note
              // or volume arriving keeps it. So A+B and B+A give the same cell.
              if (to.note == kNoNote && to.volume < 0 && from.effect == Effect::kNone) {
                const Cell effect = to;
                to = from;
                to.effect = effect.effect;
                to.param = effect.param;
                continue;
              }
              // What is left is a true clash, such as two notes, two effects, or a note with its
              // own effect meeting a lone effect.
              if (to.note != kNoNote || to.volume >= 0 || to.effect != Effect::kNone) {
                throw std::runtime_error("tracks of pattern " + head[1] + " collide on row " +
                                         std::to_string(row));
              }
              // Reached only when the cell is still empty and the track brings a note or volume
              // together with an effect.
              to = from;
            }
          }
        }
        // A pattern's number is its place in song.patterns, so the name is entered before the
        // pattern is added. Patterns are numbered even if no order plays them, and ModFile refuses
        // a song whose last one is not ordered.
        if (!pattern_numbers.emplace(head[1], static_cast<int>(song.patterns.size())).second) {
          throw std::runtime_error("pattern " + head[1] + " twice");
        }
        song.patterns.push_back(std::move(pattern));
      } else if (keyword == "order") {
        for (const std::string& name : body) {
          if (!pattern_numbers.count(name)) throw std::runtime_error("no pattern '" + name + "'");
          // Each order line appends, so a long order may be split over several lines.
          song.orders.push_back(static_cast<uint8_t>(pattern_numbers[name]));
        }
      } else {
        throw std::runtime_error("unknown line");
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("song text line " + std::to_string(line_number) + ": " + e.what());
    }
  }
  // Checked after the loop, since any line may be the one with the orders; this error has no line
  // number.
  if (song.orders.empty()) throw std::runtime_error("song text has no order list");
}

}  // namespace mkdata
