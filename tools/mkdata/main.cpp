// mkdata: writes the demo's data files (fonts, pictures, modules and the
// default sound configuration) into a folder, the same bytes every time.
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/mkdata/contact_sheet.h"
#include "tools/mkdata/data_files.h"
#include "tools/mkdata/desktop_icons.h"
#include "tools/mkdata/web_art.h"
#include "vpc/host/host_files.h"

namespace {

const char kUsage[] =
      "Usage: mkdata --out DIR [--sheet FILE.png]\n"
      "       mkdata --sheet FILE.png\n"
      "       mkdata --list\n"
      "       mkdata --web DIR\n"
      "       mkdata --icons DIR\n"
      "\n"
      "Writes the Quimblewortian's data files into DIR: the fonts qwdfnt1.fnt,\n"
      "qwdfnt2.000/.001 and qwdfnt3.000/.001, the pictures qwdat.001 to qwdat.003,\n"
      "the modules qwdmus.dat and qwdmus1.dat and a default MIDAS.CFG (detect the\n"
      "sound card, 44100 Hz). Every run writes the same bytes, each file at the\n"
      "size the demo's initialization screen expects.\n"
      "\n"
      "  --out DIR          folder to write the files into (it must exist)\n"
      "  --sheet FILE.png   also write a contact sheet of the pictures and glyphs\n"
      "  --list             print the files and their sizes, write nothing\n"
      "  --web DIR          write the web page's cover picture and icons into DIR,\n"
      "                     cut from the title picture (cover.png, icon-*.png)\n"
      "  --icons DIR        write the desktop's icons of the show into DIR, the\n"
      "                     web page's icon at 16 to 256 pixels (icon-SIZE.png)\n"
      "  --help             this text\n"
      "  --version          the version of this tool\n"
      "\n"
      "Exit status: 0 done; 1 a file could not be made or written; 2 a command\n"
      "line not understood.\n";

// A data file is a name of the program's own in the folder given.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // ReplaceFile reports failure by its return value and a reason; throwing that reason lets main
  // print it and end with status 1.
  std::string why;
  if (!vpc::host::ReplaceFile(path, std::string(bytes.begin(), bytes.end()), &why,
                              vpc::host::AtName::kOwnName)) {
    throw std::runtime_error(why);
  }
}

}  // namespace

// Parses the options, then makes the outputs asked for in a fixed order: data files, contact
// sheet, web art, icons. The first failure ends the run, so files written before it stay in the
// folder.
int main(int argc, char** argv) {
  // An empty string stands for an option not given, so an option with an empty value counts as
  // absent too.
  std::string out, sheet, web, icons;
  bool list = false;
  vpc::host::FailWritesPastTheSizeLimit();
  qw::ToolCommandLine command_line("mkdata", kUsage);
  CLI::App& app = command_line.app();
  app.add_option("--out", out)->type_name("folder");
  app.add_option("--sheet", sheet)->type_name("file name");
  app.add_option("--web", web)->type_name("folder");
  app.add_option("--icons", icons)->type_name("folder");
  // Makes CLI11 refuse a value on the flag, such as --list=false.
  app.add_flag("--list", list)->disable_flag_override();
  // A status here means the run is already over, so it is returned before any output is made.
  if (const auto status = command_line.Parse(argc, argv)) return *status;
  if (out.empty() && sheet.empty() && web.empty() && icons.empty() && !list) {
    return command_line.Misuse(
        "nothing to do: give --out DIR, --sheet FILE.png, --web DIR, --icons DIR or --list");
  }
  try {
    for (const mkdata::DataFile& file : mkdata::DataFiles()) {
      // Listing wins over every output option: it prints the declared size without making the
      // file, and the calls after the loop are skipped as well.
      if (list) {
        std::printf("%-12s %7u\n", file.name.c_str(), file.size);
        continue;
      }
      // Without --out no file is generated, so a run for the sheet or icons alone does not spend
      // time on the songs and fonts.
      if (out.empty()) continue;
      const std::vector<uint8_t> bytes = file.make();
      // Checked before writing, so a file of the wrong size never replaces one in the folder. It
      // also keeps the sizes printed by --list true to what --out writes.
      if (bytes.size() != file.size) {
        throw std::runtime_error(file.name + " came out at " + std::to_string(bytes.size()) +
                                 " bytes instead of " + std::to_string(file.size));
      }
      WriteFile(out + "/" + file.name, bytes);
    }
    // These take only a path and do not read what the loop wrote, so each works without --out.
    if (!sheet.empty() && !list) mkdata::WriteContactSheet(sheet);
    if (!web.empty() && !list) mkdata::WriteWebArt(web);
    if (!icons.empty() && !list) mkdata::WriteDesktopIcons(icons);
  } catch (const std::exception& e) {
    // Failures from the generators and the writers alike end up here, as one line on the error
    // stream.
    std::fprintf(stderr, "mkdata: %s\n", e.what());
    return 1;
  }
  return 0;
}
