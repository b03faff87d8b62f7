/*
 * Runs the setup program as a child process in the virtual PC's folder and checks its exit status,
 * its printed text and the MIDAS.CFG it leaves. The kit is the judge of the result: the tests load
 * the written file with SoundLoadConfig and compare fields, or start the sound and see whether the
 * chosen device is found. One helper builds the shell command and keeps the printed text in a
 * member that the next run overwrites; two tests build their own command where they need another
 * folder or a size limit. Status 0 means done, 2 a refused value, and 1 a file or folder problem
 * or input that ended early.
 */
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/soundkit/kit_fixture.h"

namespace sk = soundkit;

namespace {

class SetupTest : public KitTest {
 protected:
  // Runs a copy of the setup program that lives in the PC's folder, as the
  // staged one lives in the demo folder; its exit status, with what it
  // printed.
  int Setup(const std::string& args, const std::string& input = "",
            const std::string& soundcard = "") {
    const std::string program = dir_ + "/setup";
    // The copy is made once per folder; later calls find it there and run the same one.
    if (!std::filesystem::exists(program)) std::filesystem::copy_file(QW_SETUP, program);
    // An empty name removes the variable, so a VPC_SOUNDCARD set on the host cannot leak into the
    // run and setup falls back to its default card.
    const std::string card = soundcard.empty() ? "unset VPC_SOUNDCARD; "
                                               : "export VPC_SOUNDCARD=" + soundcard + "; ";
    // The input is printf's format string, so the two characters \n in a case become a newline
    // there, and a percent sign or single quote would not arrive as written. The arguments stay
    // unquoted, so that one string can carry several options. The shell returns the status of the
    // pipeline's last command, which is setup. After the last byte of input setup meets the end of
    // its input.
    const std::string command = "cd '" + dir_ + "' && " + card + "printf '" + input +
                                "' | ./setup " + args + " >out.txt 2>&1";
    // std::system returns a wait status, not an exit code, so it is taken apart below; -1 stands
    // for a shell that did not exit normally, a value no exit status can have.
    const int status = std::system(command.c_str());
    std::ifstream in(dir_ + "/out.txt");
    output_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(dir_ + "/out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Standard output and error of the latest Setup call, mixed. A test that needs an earlier text
  // has to copy it before calling again.
  std::string output_;
};

}  // namespace

TEST_F(SetupTest, WhatItWritesTheKitReads) {
  struct Case {
    std::string args, input;
    sk::SoundConfig expected;
  };
  // A card type of -1 leaves the type to the device; only cases that name a card expect another
  // value.
  auto config = [](int16_t device, uint16_t rate, uint16_t mode, int16_t card_type = -1) {
    sk::SoundConfig c;
    c.device = device;
    c.card_type = card_type;
    c.mixing_rate = rate;
    c.output_mode = mode;
    return c;
  };
  // The cases depend on their order, since each one edits the file left by the one before. After
  // the second case the file holds device 3, rate 22050, mode 5; --device=gus then changes only
  // the device, giving 0, 22050, 5. Typed answers go to device, rate and mode in turn, and an
  // empty line keeps the old value: in the fourth-last typed sense, 9 is refused, none gives 4,
  // fast is refused, 8000 is taken, and the empty answer leaves mode 0.
  const Case cases[] = {
      {"--device=-1 --rate=44100 --mode=0", "", config(-1, 44100, 0)},
      {"--device sb --rate 22050 --mode mono,8bit", "", config(3, 22050, 5)},
      {"--device=gus", "", config(0, 22050, 5)},  // the rest stays as it was
      {"--device=4 --mode=10", "", config(4, 22050, 10)},
      {"--rate=65535 --device=detect", "", config(-1, 65535, 10)},
      {"", "wss\\n48000\\n0\\n", config(2, 48000, 0)},
      {"", "9\\nnone\\nfast\\n8000\\n\\n", config(4, 8000, 0)},  // refused answers asked again
      {"", "\\n\\n\\n", config(4, 8000, 0)},
      // A card's name gives its device and its card type, which later
      // changes keep; a device's name leaves the card type to the device.
      {"--device=sb16", "", config(3, 8000, 0, 3)},
      {"--rate=22050", "", config(3, 22050, 0, 3)},
      {"", "pasplus\\n\\n\\n", config(1, 22050, 0, 2)},
      {"--device sb", "", config(3, 22050, 0)},
  };
  BootWith("", false);
  for (const Case& c : cases) {
    ASSERT_EQ(Setup(c.args, c.input), 0) << c.args << c.input << "\n" << output_;
    ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk);
    const sk::SoundConfig& read = sk::SoundConfiguration();
    EXPECT_EQ(read.device, c.expected.device) << c.args << c.input;
    EXPECT_EQ(read.mixing_rate, c.expected.mixing_rate) << c.args << c.input;
    EXPECT_EQ(read.output_mode, c.expected.output_mode) << c.args << c.input;
    EXPECT_EQ(read.card_type, c.expected.card_type) << c.args << c.input;
    EXPECT_EQ(read.port, -1);
    EXPECT_EQ(read.irq, -1);
    EXPECT_EQ(read.dma, -1);
    // Besides having the right fields, the result must pass the kit's own check and have the exact
    // file length; the port, irq and dma that no option here sets must stay at -1.
    EXPECT_EQ(sk::CheckConfig(read, nullptr), sk::kOk);
    EXPECT_EQ(std::filesystem::file_size(dir_ + "/MIDAS.CFG"), 14u);
  }
}

// setup writes what was asked, and says so when the virtual PC's card
// (VPC_SOUNDCARD, as the demo will be played) would not answer to it;
// whether it says so is whether the kit finds the card.
TEST_F(SetupTest, SaysWhenTheVirtualPcLacksTheChosenCard) {
  struct Case {
    std::string soundcard, device;
    const char* warning;  // "" for none
  };
  // The first field is the card in the virtual PC, with an empty one for the default, and the
  // second is the device asked for. A warning is matched as a fragment, so a case can pin down the
  // whole line, only its start or only its end.
  const Case cases[] = {
      {"", "sb16", ""},
      {"", "sb", ""},
      {"", "detect", ""},
      {"", "none", ""},
      {"", "gus",
       "setup: the virtual PC has a Sound Blaster 16 (VPC_SOUNDCARD=sb16, the default): the demo "
       "will stop with \"Sound Device hardware failure\" unless played with VPC_SOUNDCARD=gus\n"},
      {"", "1", "unless played with VPC_SOUNDCARD=pas\n"},
      {"", "sbpro", "unless played with VPC_SOUNDCARD=sbpro\n"},
      {"sbpro", "sb16", "has a Sound Blaster Pro (VPC_SOUNDCARD=sbpro): "},
      {"sbpro", "sb", ""},
      {"pas16", "pas16", ""},
      {"pas16", "pasplus", "unless played with VPC_SOUNDCARD=pasplus\n"},
      {"none", "wss", "has no sound card (VPC_SOUNDCARD=none): "},
      {"none", "none", ""},
  };
  for (const Case& c : cases) {
    const std::string what = "VPC_SOUNDCARD=" + c.soundcard + " --device=" + c.device;
    // The PC is booted with the same card that setup is told about; otherwise the kit's search
    // below and setup's warning would speak of different machines.
    BootWith(c.soundcard, false);
    ASSERT_EQ(Setup("--device=" + c.device, "", c.soundcard), 0) << what << ": " << output_;
    ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk) << what;
    // The configuration just loaded decides what SoundInit looks for, so its result is the
    // reference for the warning. The sound is closed again before the next case boots.
    const bool found = sk::SoundInit() == sk::kOk;
    sk::SoundClose();
    const size_t said = output_.find("setup: the virtual PC has ");
    // Both directions are checked: no warning when the kit finds the card, and a warning when it
    // does not.
    EXPECT_EQ(said == std::string::npos, found) << what << ": " << output_;
    if (*c.warning) {
      EXPECT_NE(output_.find(c.warning), std::string::npos) << what << ": " << output_;
    }
    // Without a warning, said is npos and said + 1 wraps to 0, so the whole text must be free of
    // setup messages. With one at position 0, the search starts at 1 and finds only a second
    // message.
    EXPECT_EQ(output_.find("setup: ", said + 1), std::string::npos) << "said once: " << output_;
  }
}

// The card table shows which card the virtual PC holds, and so does the
// device list, by the names setup takes.
TEST_F(SetupTest, HelpMarksTheCardOfTheVirtualPc) {
  for (const char* soundcard : {"sb16", "pas16", "gus"}) {
    ASSERT_EQ(Setup("--help", "", soundcard), 0);
    // The space after the name keeps a longer name with the same beginning from matching.
    EXPECT_NE(output_.find(std::string("\n* ") + soundcard + " "), std::string::npos)
        << soundcard << ": " << output_;
    // The first and the last mark are at the same place, so exactly one row is marked.
    EXPECT_EQ(output_.find("\n* "), output_.rfind("\n* ")) << soundcard;
    EXPECT_NE(output_.find(std::string("(the virtual PC has ") + soundcard + ")"),
              std::string::npos)
        << soundcard;
  }
  ASSERT_EQ(Setup("--help", "", "none"), 0);
  EXPECT_EQ(output_.find("\n* "), std::string::npos);
  EXPECT_EQ(output_.find("the virtual PC has"), std::string::npos);
}

TEST_F(SetupTest, RefusesWhatTheKitRefuses) {
  BootWith("", false);
  ASSERT_EQ(Setup("--device=sb --rate=22050"), 0);
  // The file's bytes after a good run; every refused run below must leave them exactly as they
  // are.
  const std::string before = [&] {
    std::ifstream in(dir_ + "/MIDAS.CFG", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  // The numbers sit just outside what is taken or contradict themselves: device 5 follows the last
  // device 4, and mode 3 asks for mono (1) and stereo (2) at once, as mode 12 does for 8-bit (4)
  // and 16-bit (8). The last two show that --show cannot be joined with a change, in either order.
  for (const char* args : {"--device=5", "--device=-2", "--device=soundblaster", "--rate=3999",
                           "--rate=70000", "--rate=fast", "--mode=3", "--mode=12", "--mode=16",
                           "--mode=loud", "--volume=3", "--show=yes", "--help=no",
                           "--show --device=gus", "--rate=8000 --show"}) {
    EXPECT_EQ(Setup(args), 2) << args;
    EXPECT_NE(output_.find("setup: "), std::string::npos) << args << ": " << output_;
    std::ifstream in(dir_ + "/MIDAS.CFG", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              before)
        << args;
  }
  // An interactive run whose input ends leaves the file alone.
  EXPECT_EQ(Setup("", "none\\n"), 1);
}

// What it quotes back of a value it does not understand is short and holds
// no control characters for the terminal to obey.
TEST_F(SetupTest, QuotesBackAnUnknownValueShortAndHarmless) {
  const std::string long_value(5000, '9');
  struct Case {
    const char* what;
    std::string args, input, quoted;
  };
  // The shell's printf turns \033 into a real escape byte, which must come back as a question
  // mark. The long values must be cut to 40 characters and three dots. A typed value is refused
  // and then the input ends, so that run fails too.
  for (const Case& c : {Case{"an escape sequence typed", "", "\\033[2J\\n", "\"?[2J\""},
                        Case{"a long line typed", "", long_value + "\\n",
                             "\"" + std::string(40, '9') + "...\""},
                        Case{"a long option value", "--rate=" + long_value, "",
                             "\"" + std::string(40, '9') + "...\""}}) {
    EXPECT_NE(Setup(c.args, c.input), 0) << c.what;
    EXPECT_NE(output_.find(c.quoted), std::string::npos) << c.what << ": " << output_.substr(0, 400);
    EXPECT_EQ(output_.find('\033'), std::string::npos) << c.what;
    // The 5000 characters of the long value alone would break this limit if they were echoed in
    // full anywhere.
    EXPECT_LT(output_.size(), 2000u) << c.what;
  }
}

TEST_F(SetupTest, ShowsFilesAsTheKitReadsThem) {
  BootWith("", false);
  struct Case {
    const char* what;
    std::string content;  // empty: no file
    int exit_status;
  };
  // The contents carry an explicit length because they hold zero bytes, at which a plain literal
  // would end. The short one is a byte below the 14 of a full file. In the others the bytes 44 AC
  // are the rate, low byte first: AC44h is 44100. The refused file differs from the good one only
  // in its first two bytes, the device, which is 9 instead of -1.
  const Case cases[] = {
      {"missing", "", 1},
      {"short", std::string(13, '\0'), 1},
      {"refused", std::string("\x09\x00\xff\xff\xff\xff\xff\xff\xff\xff\x44\xac\x00\x00", 14), 2},
      {"good", std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x44\xac\x00\x00", 14), 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir_ + "/MIDAS.CFG");
    // The file is written in lower case while the kit is asked for upper case, so both readers
    // must find it whatever the spelling.
    if (!c.content.empty()) MakeFile("midas.cfg", c.content);
    EXPECT_EQ(Setup("--show"), c.exit_status) << c.what << ": " << output_;
    const int status = sk::SoundLoadConfig("MIDAS.CFG");
    if (status != sk::kOk) {
      // The kit's own error text is the expected one, so setup must name the same reason as the
      // kit and not merely fail.
      EXPECT_NE(output_.find(std::string(sk::ErrorText(status))), std::string::npos)
          << c.what << ": " << output_;
    } else {
      EXPECT_NE(output_.find("mixing rate  44100 Hz"), std::string::npos) << c.what << output_;
    }
    std::filesystem::remove(dir_ + "/midas.cfg");
  }
}

TEST_F(SetupTest, OfTwoSpellingsUsesTheFileTheKitReads) {
  BootWith("", false);
  const std::pair<const char*, const char*> spellings[] = {
      {"MIDAS.CFG", "midas.cfg"}, {"MIDAS.CFG", "midas.Cfg"}, {"Midas.cfg", "midas.cfg"},
      {"MIDAS.cfg", "midas.Cfg"}, {"midas.CFG", "midas.cfg"}, {"mIDAS.CFG", "midas.Cfg"},
  };
  // The two files differ only in the device, so the device that is read tells which file was
  // opened.
  auto file_of = [](int16_t device) {
    sk::SoundConfig c;
    c.device = device;
    const auto bytes = sk::EncodeConfig(c);
    return std::string(bytes.begin(), bytes.end());
  };
  for (const auto& [first, second] : spellings) {
    const std::string pair = std::string(first) + " and " + second;
    MakeFile(first, file_of(0));
    MakeFile(second, file_of(3));
    ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk) << pair;
    // Which spelling wins is not fixed here; whatever the kit picks, setup has to pick too.
    const int16_t read = sk::SoundConfiguration().device;
    EXPECT_EQ(Setup("--show"), 0) << pair << ": " << output_;
    EXPECT_NE(output_.find("device       " + std::to_string(read) + " ("), std::string::npos)
        << pair << ": the kit reads device " << read << ", setup shows\n" << output_;

    ASSERT_EQ(Setup("--device=wss"), 0) << pair << ": " << output_;
    ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk) << pair;
    // Neither file held device 2 before, so reading it proves that setup wrote to the very file
    // the kit opens.
    EXPECT_EQ(sk::SoundConfiguration().device, 2) << pair << ": written where the kit does not read";
    // Both spellings go, or a leftover would be a third candidate for the next pair.
    std::filesystem::remove(dir_ + "/" + first);
    std::filesystem::remove(dir_ + "/" + second);
  }
}

TEST_F(SetupTest, HelpListsTheDevicesAndCardsAndWritesNothing) {
  BootWith("", false);
  for (const char* args : {"--help", "-h"}) {
    ASSERT_EQ(Setup(args), 0) << args;
    // Searching backwards from position 0 can only match at the start, so the usage line must come
    // first.
    EXPECT_EQ(output_.rfind("Usage: setup ", 0), 0u) << args << ": " << output_;
    for (size_t d = 0; d < sk::SoundDevices().size(); ++d) {
      const sk::SoundDevice& device = sk::SoundDevices()[d];
      const std::string line = std::to_string(d) + " " + std::string(device.key);
      EXPECT_NE(output_.find(line), std::string::npos) << args << ": no '" << line << "'";
      EXPECT_NE(output_.find(device.name), std::string::npos) << args << ": " << device.name;
    }
    for (const vpc::SoundCard& card : vpc::SoundCards()) {
      // Marked "*" when the virtual PC holds it.
      const std::string row = " " + std::string(card.name) + " ";
      // A row begins with a space or a star, then a space and the name; either form will do, as
      // this test does not care which card is present.
      EXPECT_TRUE(output_.find("\n " + row) != std::string::npos ||
                  output_.find("\n*" + row) != std::string::npos)
          << args << ": " << card.name;
      EXPECT_NE(output_.find(card.description), std::string::npos) << args;
    }
    EXPECT_FALSE(HostFileExists("MIDAS.CFG")) << args;
  }
}

// Wherever it is started from, setup writes the MIDAS.CFG of the folder it
// lives in, or of --dir, and says which file it wrote.
// A file size limit too small for MIDAS.CFG (`ulimit -f 0`) is a write
// that fails, as on a full disk: one line naming the file and why, the
// status of a file error, the file that stood there kept and nothing left
// beside it; never a death by the limit's signal.
TEST_F(SetupTest, AFileSizeLimitIsAFailedWriteNotADeath) {
  namespace fs = std::filesystem;
  BootWith("", false);
  // This run also puts the copy of setup into the folder, which the command below starts directly.
  ASSERT_EQ(Setup("--device=sb"), 0) << output_;
  std::ifstream kept(dir_ + "/MIDAS.CFG", std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()};
  // What it says goes through a pipe, which no size limit counts.
  const std::string command = "cd '" + dir_ +
                              "' && bash -c '(ulimit -f 0; exec ./setup --device=gus </dev/null) "
                              "2>&1 | cat >out.txt; exit ${PIPESTATUS[0]}'";
  // PIPESTATUS belongs to bash, hence the explicit bash inside the shell that std::system starts.
  // It hands on setup's status, where the pipeline's own would be that of cat. The limit is set in
  // a subshell, so it does not bind cat, which has to write out.txt.
  const int status = std::system(command.c_str());
  std::ifstream in(dir_ + "/out.txt");
  const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_EQ(out.rfind("setup: cannot write ", 0), 0u) << out;
  EXPECT_NE(out.find("MIDAS.CFG: File too large\n"), std::string::npos) << out;
  // One newline in all means one line of message.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  std::ifstream after(dir_ + "/MIDAS.CFG", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()),
            before);
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename();
    EXPECT_EQ(name.find(".new"), std::string::npos) << name << " was left behind";
  }
}

TEST_F(SetupTest, WritesIntoItsOwnFolderOrTheOneNamed) {
  BootWith("", false);
  namespace fs = std::filesystem;
  const fs::path home = dir_;
  fs::create_directories(home / "elsewhere");
  fs::create_directories(home / "other");
  // The Setup call at the end of this test finds this copy and uses it.
  fs::copy_file(QW_SETUP, home / "setup");
  struct Case {
    const char* what;
    std::string started_in, args;
    fs::path written;
  };
  const Case cases[] = {
      {"its own folder, started from another", "elsewhere", "--device=sb", home / "MIDAS.CFG"},
      {"a relative --dir", "elsewhere", "--dir ../other --device=gus", home / "other/MIDAS.CFG"},
      {"--dir=", ".", "--dir=" + (home / "other").string() + " --rate=8000",
       home / "other/MIDAS.CFG"},
      {"the current folder by name", "elsewhere", "--dir=. --device=none",
       home / "elsewhere/MIDAS.CFG"},
  };
  for (const Case& c : cases) {
    // All three places are emptied first, the empty name being the home folder itself, so a file
    // found afterwards comes from this run.
    for (const char* folder : {"", "elsewhere", "other"}) fs::remove(home / folder / "MIDAS.CFG");
    // Setup is started by its full path from a different folder, so its own folder and the current
    // one can be told apart. With no input to read, a question would meet the end of input instead
    // of waiting.
    const std::string command = "cd '" + (home / c.started_in).string() + "' && '" +
                                (home / "setup").string() + "' " + c.args + " </dev/null >'" +
                                (home / "out.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(home / "out.txt");
    const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what << ": " << out;
    EXPECT_TRUE(fs::exists(c.written)) << c.what;
    // The printed path is compared in resolved form: for --dir ../other it must name the folder
    // other itself, without the dots.
    EXPECT_EQ(out.rfind("Wrote " + fs::weakly_canonical(c.written).string() + ":\n", 0), 0u)
        << c.what << ": " << out;
    int files = 0;
    for (const char* folder : {"", "elsewhere", "other"}) {
      files += fs::exists(home / folder / "MIDAS.CFG") ? 1 : 0;
    }
    // Together with the check above, one file means that it is in the right place and nowhere
    // else.
    EXPECT_EQ(files, 1) << c.what;
  }
  // A folder that is not there is refused before anything is asked.
  EXPECT_EQ(Setup("--dir=missing"), 1);
  EXPECT_NE(output_.find("missing is not a folder"), std::string::npos) << output_;
  EXPECT_EQ(output_.find("Sound device"), std::string::npos) << output_;
}

// Every mode word the help offers is one the parser takes, in both
// spellings, and the words it shows back are the help's.
TEST_F(SetupTest, ModeWordsAreTheSameInHelpPromptAndParser) {
  BootWith("", false);
  ASSERT_EQ(Setup("--help"), 0);
  // Copied because the runs below overwrite output_.
  const std::string help = output_;
  struct Case {
    std::string words;
    uint16_t mode;
    const char* shown;
  };
  // A mode is the sum of its words: mono 1, stereo 2, 8-bit 4, 16-bit 8. So 16bit,stereo is 8 + 2
  // = 10, and it is shown back in the help's order and spelling, not as it was typed.
  const Case cases[] = {
      {"mono,8-bit", 5, "5 (mono,8-bit)"},     {"mono,8bit", 5, "5 (mono,8-bit)"},
      {"stereo,16-bit", 10, "10 (stereo,16-bit)"}, {"16bit,stereo", 10, "10 (stereo,16-bit)"},
      {"8-bit", 4, "4 (8-bit)"},               {"mono", 1, "1 (mono)"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Setup("--device=sb --mode=" + c.words), 0) << c.words << ": " << output_;
    ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk);
    EXPECT_EQ(sk::SoundConfiguration().output_mode, c.mode) << c.words;
    EXPECT_NE(output_.find(std::string("output mode  ") + c.shown), std::string::npos)
        << c.words << ": " << output_;
  }
  for (const char* word : {"1 mono", "2 stereo", "4 8-bit", "8 16-bit"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  // The prompt offers the same words, and an answer in them is taken.
  ASSERT_EQ(Setup("", "\\n\\nstereo,8-bit\\n"), 0) << output_;
  EXPECT_NE(output_.find("4 8-bit, 8 16-bit)"), std::string::npos) << output_;
  ASSERT_EQ(sk::SoundLoadConfig("MIDAS.CFG"), sk::kOk);
  // Two empty answers keep device and rate; stereo (2) and 8-bit (4) make 6.
  EXPECT_EQ(sk::SoundConfiguration().output_mode, 6);
  // Near misses: a wrong separator, a number in letters, an empty word after the comma, and a word
  // without its number.
  for (const char* refused : {"8_bit", "eight-bit", "mono,", "-bit"}) {
    EXPECT_EQ(Setup(std::string("--mode=") + refused), 2) << refused;
  }
}
