/*
 * Exercises the DOS file calls, the run-time heap and error stops, the time of day and the
 * splitting of the command tail. The dos and rtl calls name no machine: they act on the one the
 * fixture has made current. A test that needs another heap size or clock boots again, since
 * settings are handed over at boot. Failures arrive in two ways: the dos calls return an error
 * code, while the rtl calls that fail throw vpc::ProgramEnd, whose exit code the tests catch and
 * compare.
 */
#include "tests/vpc/machine_fixture.h"
#include "rtl/console.h"
#include "vpc/dos.h"
#include "vpc/program.h"
#include "rtl/runtime.h"

namespace dos = vpc::dos;

using DosTest = MachineTest;

TEST_F(DosTest, NamesMatchWithoutRegardToCase) {
  MakeFile("MIDAS.CFG", "12345678901234");
  EXPECT_TRUE(dos::Exists("midas.cfg"));
  EXPECT_TRUE(dos::Exists("Midas.Cfg"));
  EXPECT_TRUE(dos::Exists("C:\\MIDAS.CFG"));
  int handle = 0;
  ASSERT_EQ(dos::Open("midas.cfg", &handle), 0);
  uint32_t size = 0;
  ASSERT_EQ(dos::FileSize(handle, &size), 0);
  EXPECT_EQ(size, 14u);
  char buffer[4];
  uint32_t done = 0;
  // Seeking to 10 in a 14-byte file leaves 4 bytes, so a read of 8 succeeds with a short count
  // instead of failing.
  ASSERT_EQ(dos::Seek(handle, 10), 0);
  ASSERT_EQ(dos::Read(handle, buffer, 8, &done), 0);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buffer, 4), "1234");
  EXPECT_EQ(dos::Close(handle), 0);
  EXPECT_EQ(dos::Close(handle), vpc::kDosInvalidHandle);
}

TEST_F(DosTest, NamesOutsideTheCurrentFolderAreRefused) {
  MakeFile("inside.dat");
  std::filesystem::create_directory(dir_ + "/sub");
  MakeFile("sub/deep.dat");
  int handle = 0;
  // Both inside.dat and sub/deep.dat exist on the host, so these names are refused for their form:
  // a folder, another drive, more than 8 characters before the dot or 3 after it, two dots, or
  // nothing at all.
  for (const char* name : {"../inside.dat", "sub/deep.dat", "sub\\deep.dat", "/etc/passwd",
                           "D:\\inside.dat", "toolongname.dat", "a.b.c", "",
                           "inside.data"}) {
    EXPECT_EQ(dos::Open(name, &handle), vpc::kDosPathNotFound) << name;
    EXPECT_FALSE(dos::Exists(name)) << name;
  }
  EXPECT_EQ(dos::Open("missing.dat", &handle), vpc::kDosFileNotFound);
  EXPECT_EQ(dos::Open("sub", &handle), vpc::kDosFileNotFound);  // a folder is no file
  EXPECT_EQ(dos::Rename("inside.dat", "../out.dat"), vpc::kDosPathNotFound);
  EXPECT_TRUE(HostFileExists("inside.dat"));
}

TEST_F(DosTest, RenameReportsMissingSourceAndExistingTarget) {
  MakeFile("qwpart1.exe", "program");
  MakeFile("qwpart1.dat", "older");
  // A rename never replaces a file: the target has to be gone before the same call succeeds below.
  EXPECT_EQ(dos::Rename("qwpart1.exe", "qwpart1.dat"), vpc::kDosAccessDenied);
  EXPECT_TRUE(HostFileExists("qwpart1.exe"));
  EXPECT_EQ(dos::Rename("nothere.exe", "nothere.dat"), vpc::kDosFileNotFound);
  std::filesystem::remove(dir_ + "/qwpart1.dat");
  EXPECT_EQ(dos::Rename("QWPART1.EXE", "qwpart1.dat"), 0);
  EXPECT_TRUE(HostFileExists("qwpart1.dat"));
  EXPECT_FALSE(HostFileExists("qwpart1.exe"));
}

TEST_F(DosTest, UncheckedRenameFailureIsARunTimeErrorStop) {
  MakeFile("qwpart1.exe");
  MakeFile("qwpart1.dat");
  try {
    rtl::RenameOrStop("qwpart1.exe", "qwpart1.dat");
    FAIL() << "the rename returned";
  } catch (const vpc::ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, 5);
  }
  EXPECT_EQ(RowText(1), "Runtime error 5");
  EXPECT_TRUE(HostFileExists("qwpart1.exe"));
}

namespace {
// The hook is a plain function without arguments, so its count has to live outside the test, which
// resets it before use.
int g_hook_calls = 0;
void CountHook() { ++g_hook_calls; }
}  // namespace

TEST_F(DosTest, HeapOverflowStopsWith203AfterTheErrorStopHook) {
  vpc::Settings s;
  s.memory_bytes = 100000;
  Boot(s);
  g_hook_calls = 0;
  rtl::SetErrorStopHook(CountHook);
  uint8_t* a = rtl::GetMem(64000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(rtl::MaxAvail(), 36000u);
  // The second size is one whose rounding to 8 bytes would wrap around.
  for (const uint32_t wanted : {64000u, 0xFFFFFFF9u}) {
    try {
      rtl::GetMem(wanted);
      FAIL() << "allocation of " << wanted << " bytes beyond the heap returned";
    } catch (const vpc::ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, 203) << wanted;
    }
  }
  EXPECT_EQ(g_hook_calls, 1);  // the hook runs at the first stop only
  EXPECT_EQ(rtl::MaxAvail(), 36000u);
}

TEST_F(DosTest, HeapReleasesAndMergesBlocks) {
  vpc::Settings s;
  s.memory_bytes = 369999;
  Boot(s);
  EXPECT_EQ(rtl::MaxAvail(), 369999u);
  uint8_t* a = rtl::GetMem(1000);
  uint8_t* b = rtl::GetMem(1001);  // rounded up to 1008
  uint8_t* c = rtl::GetMem(3);
  EXPECT_EQ(rtl::MaxAvail(), 369999u - 1000 - 1008 - 8);
  rtl::FreeMem(a);
  rtl::FreeMem(c);
  // Block b still lies between the two freed ones, so this asks for the sum of the free bytes; the
  // largest single block is whole again only once b is freed.
  EXPECT_EQ(pc_->heap().FreeBytes(), 369999u - 1008);
  rtl::FreeMem(b);
  EXPECT_EQ(rtl::MaxAvail(), 369999u);
}

TEST_F(DosTest, TimeOfDayFollowsVirtualTime) {
  vpc::Settings s;
  s.clock = vpc::TimeOfDay{23, 59, 59, 99};
  Boot(s);
  const uint64_t boot = pc_->now();
  // Runs to the next multiple of 10 ms, one hundredth of a second: from 23 ms it spends 7, from 20
  // ms a full 10. That is enough to carry the clock past 23:59:59.99.
  pc_->Spend(10 * vpc::kNsPerMs - (boot % (10 * vpc::kNsPerMs)));
  const dos::Time t = dos::GetTime();
  // Past midnight the clock starts the day again.
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
}

TEST(DosParameters, TheTailIsSplitAtBlanksAndCutAt126Characters) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> params;
  };
  const std::string long_word(130, 'x');
  const Case cases[] = {
      {{}, {}},
      {{"code"}, {"code"}},
      {{"code", "-NANXL"}, {"code", "-NANXL"}},
      {{"code", "-NANXL X"}, {"code", "-NANXL", "X"}},
      {{"  code\t", "", "opt"}, {"code", "opt"}},
      {{long_word}, {std::string(126, 'x')}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"prog"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    // The pointers lead into the strings of storage, so storage must be complete before the first
    // is taken.
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    EXPECT_EQ(vpc::DosParameters(static_cast<int>(argv.size()), argv.data()), c.params);
  }
}
