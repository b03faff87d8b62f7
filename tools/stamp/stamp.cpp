// stamp: writes the sizes of the two part programs into the size record of
// a linked part one (shell/program_sizes.h), keeping the file's length.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "shell/program_sizes.h"
#include "tools/common/command_line.h"
#include "vpc/host/host_files.h"
#include "vpc/host/quoted.h"

namespace {

std::string Usage() {
  char text[1024];
  std::snprintf(text, sizeof text,
      "Usage: stamp [--] TABLE PART1 PART2\n"
      "\n"
      "Writes the sizes of the files PART1 and PART2 into the program-size record\n"
      "of the linked program TABLE (usually PART1 itself), so that the demo's\n"
      "initialization screen expects exactly the programs delivered with it. The\n"
      "record is found by its marker \"%s\", which must occur exactly once;\n"
      "TABLE keeps its length. A file whose name starts with '-' follows --.\n"
      "\n"
      "  --help      this text\n"
      "  --version   the version of this tool\n"
      "\n"
      "Exit status: 0 stamped; 1 a file could not be read or stamped; 2 a command\n"
      "line not understood.\n",
      program_sizes::kMarker);
  return text;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "stamp: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  vpc::host::FailWritesPastTheSizeLimit();
  std::vector<std::string> files;
  qw::ToolCommandLine command_line("stamp", Usage());
  command_line.app().add_option("files", files);
  if (const auto status = command_line.Parse(argc, argv)) return *status;
  if (files.size() != 3) {
    return command_line.Misuse("expects three files, TABLE PART1 PART2, not " +
                               std::to_string(files.size()));
  }
  const std::string& table = files[0];
  uint32_t sizes[2];
  for (int i = 0; i < 2; ++i) {
    std::error_code error;
    const auto size = std::filesystem::file_size(files[1 + i], error);
    if (error) {
      return Fail("cannot read the size of " + vpc::QuotedPath(files[1 + i]) + ": " +
                  error.message());
    }
    if (size > UINT32_MAX) return Fail(vpc::QuotedPath(files[1 + i]) + " is larger than 4 GB");
    sizes[i] = static_cast<uint32_t>(size);
  }
  // Only a regular file can hold a linked program: a folder would make the
  // read below throw, and a device or pipe would be read without end.
  std::error_code error;
  if (!std::filesystem::is_regular_file(table, error)) {
    return Fail("cannot stamp " + vpc::QuotedPath(table) + ": " +
                (error ? error.message() : std::string("not a regular file")));
  }
  std::ifstream in(table, std::ios::binary);
  if (!in) return Fail("cannot open " + vpc::QuotedPath(table));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();

  const size_t marker = std::strlen(program_sizes::kMarker);
  const size_t record = sizeof(program_sizes::StampedSizes);
  // Every marker counts, even one too near the end to carry its sizes.
  size_t found = 0, at = 0;
  for (size_t i = 0; i + marker <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], program_sizes::kMarker, marker) == 0) {
      ++found;
      at = i;
    }
  }
  if (found != 1) {
    return Fail(vpc::QuotedPath(table) + " holds the size record marker " +
                std::to_string(found) + " times; it must hold it once");
  }
  if (at + record > bytes.size()) return Fail(vpc::QuotedPath(table) + " ends inside its size record");
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 4; ++k) bytes[at + marker + 4 * i + k] = static_cast<char>((sizes[i] >> (8 * k)) & 0xFF);
  }
  // The stamped program replaces the old one whole, keeping its mode: a
  // build stopped midway leaves the unstamped program, never half of one.
  std::string why;
  if (!vpc::host::ReplaceFile(table, bytes, &why)) return Fail(why);
  std::printf("stamp: %s expects part one of %u bytes and part two of %u bytes\n",
              vpc::QuotedPath(table).c_str(), sizes[0], sizes[1]);
  return 0;
}
