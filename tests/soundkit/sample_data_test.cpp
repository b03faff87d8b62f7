// How much of a module file the kit counts as sample data, which does not
// stay in conventional memory.
#include <gtest/gtest.h>

#include <string>

#include "soundkit/sample_data.h"
#include "tests/support/module_writer.h"

namespace {

const testmod::Song kSong = testmod::SteadySong(4, 6, 125, {0});

uint32_t Samples(const char* format, const std::string& file) {
  return soundkit::SampleDataBytes(format, reinterpret_cast<const uint8_t*>(file.data()),
                                   static_cast<uint32_t>(file.size()));
}

// Where the S3M writer put its one instrument record.
size_t S3mInstrument(const std::string& s3m) {
  const size_t orders = static_cast<uint8_t>(s3m[0x20]) | static_cast<uint8_t>(s3m[0x21]) << 8;
  const size_t at = 0x60 + orders;
  return 16 * (static_cast<uint8_t>(s3m[at]) | static_cast<uint8_t>(s3m[at + 1]) << 8);
}

}  // namespace

TEST(SampleData, FromEachFormatsOwnRecords) {
  const std::string mod = testmod::WriteMod(kSong);
  const std::string s3m = testmod::WriteS3m(kSong);
  const std::string mtm = testmod::WriteMtm(kSong);

  std::string mod_too_long = mod;  // sample 2 claims 128 KB in a file of a few
  mod_too_long[20 + 30 + 22] = static_cast<char>(0xFF);
  mod_too_long[20 + 30 + 23] = static_cast<char>(0xFF);

  std::string s3m_wide = s3m;  // 16-bit stereo: four bytes a sample frame
  s3m_wide[S3mInstrument(s3m) + 0x1F] |= 0x06;
  std::string s3m_adlib = s3m;  // an instrument of another type holds no sample
  s3m_adlib[S3mInstrument(s3m)] = 2;
  std::string s3m_cut = s3m;  // the record lies beyond the end of the file
  s3m_cut.resize(S3mInstrument(s3m));

  std::string mtm_many = mtm;  // 255 records said, the file ends after the first
  mtm_many[30] = static_cast<char>(255);
  mtm_many.resize(66 + 37);

  struct Case {
    const char* what;
    const char* format;
    const std::string& file;
    uint32_t bytes;
  };
  const Case cases[] = {
      {"MOD", "mod", mod, testmod::kSampleBytes},
      {"S3M", "s3m", s3m, testmod::kSampleBytes},
      {"MTM", "mtm", mtm, testmod::kSampleBytes},
      {"MOD lengths beyond the file", "mod", mod_too_long, static_cast<uint32_t>(mod.size())},
      {"S3M 16-bit stereo", "s3m", s3m_wide, 4 * testmod::kSampleBytes},
      {"S3M instrument of another type", "s3m", s3m_adlib, 0},
      {"S3M record past the end", "s3m", s3m_cut, 0},
      {"MTM with records past the end", "mtm", mtm_many, testmod::kSampleBytes},
      {"a format of no player", "it", mod, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Samples(c.format, c.file), c.bytes) << c.what;
}
