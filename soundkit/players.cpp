/*
 * Recognizes three module formats by marks at fixed offsets and hands out song positions. The
 * marks are read unchecked as far as offset 1084, so a header must hold kHeaderBytes bytes;
 * positions come from the kit through SoundPlayPosition.
 */
#include "soundkit/players.h"

#include <cstring>

#include "soundkit/errors.h"
#include "soundkit/kit.h"

namespace soundkit {
namespace {

bool Has(const uint8_t* at, const char* text) {
  return std::memcmp(at, text, std::strlen(text)) == 0;
}

int IdentifyS3m(const uint8_t* header, int* result) {
  *result = Has(header + 44, "SCRM") ? 1 : 0;
  return kOk;
}

int IdentifyMod(const uint8_t* header, int* result) {
  // The channel count stands before its mark and is not tested: "6CHN" matches at tag + 1, "12CH"
  // at tag + 2.
  const uint8_t* tag = header + 1080;
  *result = Has(tag, "M.K.") || Has(tag, "M!K!") || Has(tag, "FLT4") ||
                    Has(tag, "OCTA") || Has(tag + 1, "CHN") || Has(tag + 2, "CH") ||
                    Has(tag, "TDZ")
                ? 1
                : 0;
  return kOk;
}

int IdentifyMtm(const uint8_t* header, int* result) {
  *result = Has(header, "MTM") ? 1 : 0;
  return kOk;
}

// Each player's record: it keeps the last state it reported while its song
// is not playing.
template <const Player* P>
int GetInfo(PlayerInfo** info) {
  // One per instantiation; the pointer handed out stays valid, and the next call may overwrite the
  // record.
  static PlayerInfo record;
  SoundPlayPosition(P, &record);
  *info = &record;
  return kOk;
}

}  // namespace

const Player kS3mPlayer = {"Scream Tracker 3", "s3m", IdentifyS3m, GetInfo<&kS3mPlayer>};
const Player kModPlayer = {"Protracker", "mod", IdentifyMod, GetInfo<&kModPlayer>};
const Player kMtmPlayer = {"MultiTracker", "mtm", IdentifyMtm, GetInfo<&kMtmPlayer>};

}  // namespace soundkit
