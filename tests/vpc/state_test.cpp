#include <sys/resource.h>

#include <csignal>

#include "tests/vpc/machine_fixture.h"
#include "rtl/console.h"
#include "vpc/machine_state.h"

using StateTest = MachineTest;

TEST_F(StateTest, ASecondMachineStartsOnTheScreenTheFirstLeft) {
  rtl::console::TextBackground(1);
  rtl::console::GotoXY(5, 7);
  rtl::console::Write("left behind");
  pc_->keyboard().Push({0x1C, 13});
  vpc::StateWriter out;
  pc_->SaveState(out);
  const std::string path = dir_ + "/machine.state";
  std::string why;
  ASSERT_TRUE(vpc::WriteStateFile(path, out, &why)) << why;

  Boot(vpc::Settings{});
  EXPECT_EQ(RowText(7), "");
  std::vector<uint8_t> body;
  ASSERT_TRUE(vpc::ReadStateFile(path, &body, &why)) << why;
  vpc::StateReader in(std::move(body));
  ASSERT_TRUE(pc_->LoadState(in));
  EXPECT_EQ(RowText(7), "    left behind");
  EXPECT_EQ(AttrAt(5, 7), 0x17);
  EXPECT_EQ(rtl::console::WhereX(), 16);
  EXPECT_EQ(rtl::console::WhereY(), 7);
  rtl::console::Startup();
  EXPECT_EQ(rtl::console::TextAttr(), 0x07);  // the cell under the cursor is blank
  EXPECT_TRUE(pc_->keyboard().Available());
}

TEST_F(StateTest, DamagedStateFilesAreRefused) {
  rtl::console::Write("saved screen");
  pc_->keyboard().Push({0x01, 27});
  pc_->keyboard().Push({0x01, 27});
  vpc::StateWriter out;
  pc_->SaveState(out);
  const std::string path = dir_ + "/machine.state";
  std::string why;
  ASSERT_TRUE(vpc::WriteStateFile(path, out, &why));
  std::vector<uint8_t> body;
  ASSERT_TRUE(vpc::ReadStateFile(path, &body, &why));

  // A refused state leaves the machine as it was: none of the saved keys
  // and none of the saved screen get in.
  Boot(vpc::Settings{});
  rtl::console::Write("current screen");
  auto expect_unchanged = [&](const std::string& what) {
    EXPECT_FALSE(pc_->keyboard().Available()) << what;
    EXPECT_EQ(RowText(1), "current screen") << what;
    EXPECT_EQ(rtl::console::WhereX(), 15) << what;
  };

  // Cut short (the last cut falls inside the saved keys), and one byte too
  // long.
  for (size_t keep : {size_t{0}, body.size() / 2, body.size() - 1}) {
    vpc::StateReader in(std::vector<uint8_t>(body.begin(), body.begin() + keep));
    EXPECT_FALSE(pc_->LoadState(in)) << keep;
    expect_unchanged("cut to " + std::to_string(keep));
  }
  std::vector<uint8_t> longer = body;
  longer.push_back(0);
  vpc::StateReader in(longer);
  EXPECT_FALSE(pc_->LoadState(in));
  expect_unchanged("one byte too long");

  MakeFile("other.state", "not a machine");
  EXPECT_FALSE(vpc::ReadStateFile(dir_ + "/other.state", &body, &why));
  EXPECT_FALSE(why.empty());
}

TEST_F(StateTest, AStateFileThatFailsAsItIsClosedIsReportedAndNotInstalled) {
  // Under a file-size limit the bytes still buffered when the file is
  // closed are the ones that fail to go out.
  vpc::StateWriter small;
  for (int i = 0; i < 100; ++i) small.U8(static_cast<uint8_t>(i));
  const std::string path = dir_ + "/machine.state";
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = before;
  limit.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::string why;
  const bool written = vpc::WriteStateFile(path, small, &why);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(HostFileExists("machine.state"));
  EXPECT_FALSE(HostFileExists("machine.state.tmp"));
}
