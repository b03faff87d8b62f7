/*
 * Checks which module player claims a file from its first bytes alone. Header builds a header
 * holding only the marks of a case, and Probe offers it to the players in PlayerProbeOrder until
 * one accepts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soundkit/players.h"

namespace sk = soundkit;

namespace {

std::vector<uint8_t> Header(const std::string& at0, const std::string& at44,
                            const std::string& at1080) {
  std::vector<uint8_t> h(sk::kHeaderBytes, 0);
  // The copies do not check bounds, so kHeaderBytes must be at least 1084 for a four-byte tag at
  // 1080. Bytes not covered stay zero: "M.K" is followed by a zero byte and is no tag.
  std::copy(at0.begin(), at0.end(), h.begin());
  std::copy(at44.begin(), at44.end(), h.begin() + 44);
  std::copy(at1080.begin(), at1080.end(), h.begin() + 1080);
  return h;
}

// The first player of the probe order that takes the header, as the loader
// asks them.
const sk::Player* Probe(const std::vector<uint8_t>& header) {
  for (const sk::Player* p : sk::PlayerProbeOrder) {
    // Starting from -1 exposes a player that returns 0 without setting the result.
    int result = -1;
    EXPECT_EQ(p->Identify(header.data(), &result), 0);
    EXPECT_TRUE(result == 0 || result == 1);
    if (result == 1) return p;
  }
  return nullptr;
}

}  // namespace

TEST(PlayerIdentify, EachFormatByItsMarks) {
  struct Case {
    std::string at0, at44, at1080;
    const sk::Player* expected;
  };
  // A null player means that each one declined. "xCHN" is accepted, so the byte before CHN need
  // not be a digit.
  const Case cases[] = {
      {"", "SCRM", "", &sk::kS3mPlayer},
      {"", "SCRM", "M.K.", &sk::kS3mPlayer},  // both marks: the first player wins
      {"", "", "M.K.", &sk::kModPlayer},
      {"", "", "M!K!", &sk::kModPlayer},
      {"", "", "FLT4", &sk::kModPlayer},
      {"", "", "OCTA", &sk::kModPlayer},
      {"", "", "8CHN", &sk::kModPlayer},
      {"", "", "xCHN", &sk::kModPlayer},
      {"", "", "16CH", &sk::kModPlayer},
      {"", "", "32CH", &sk::kModPlayer},
      {"", "", "TDZ3", &sk::kModPlayer},
      {"MTM", "", "", &sk::kMtmPlayer},
      {"MTM", "", "M.K.", &sk::kModPlayer},  // MOD comes before MTM
      {"", "", "", nullptr},
      {"", "SCR", "", nullptr},
      {"", "scrm", "", nullptr},
      {"", "", "M.K", nullptr},
      {"", "", "m.k.", nullptr},
      {"", "", "CHN", nullptr},   // "CHN" must follow a byte, not start the tag
      {"", "", "6CHx", nullptr},
      {"", "", "FLT8", nullptr},
      {"MT", "", "", nullptr},
      {" MTM", "", "", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Probe(Header(c.at0, c.at44, c.at1080)), c.expected)
        << "'" << c.at0 << "' / '" << c.at44 << "' / '" << c.at1080 << "'";
  }
}
