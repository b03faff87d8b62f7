// The manual pages list the options each tool's --help lists, no more and
// no fewer, so that a changed command line cannot leave its page behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"

namespace {

// What `tool --help` prints.
std::string Help(const std::string& tool) {
  char pattern[] = "/tmp/qwman-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  qw::testing::ChildSpec child;
  child.program = tool;
  child.args = {"--help"};
  child.stdout_path = std::string(pattern) + "/help.txt";
  const int status = qw::testing::RunChild(child);
  std::ifstream in(child.stdout_path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove_all(pattern);
  return status == 0 ? text.str() : std::string();
}

// The long options a text names; `dash` is how it writes a hyphen.
std::set<std::string> LongOptions(const std::string& text, const std::string& dash) {
  std::set<std::string> found;
  const std::regex option("(^|[^-\\\\a-z])" + dash + dash + "([a-z][a-z0-9-]*)");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    found.insert("--" + (*it)[2].str());
  return found;
}

struct Page {
  const char* tool;
  const char* page;
};

TEST(ManualPages, EachListsTheOptionsItsToolHas) {
  for (const Page& p : {Page{QW_TOOL_QUIMBO, "quimbo.6.in"}, Page{QW_TOOL_SETUP, "setup.6.in"}}) {
    SCOPED_TRACE(p.page);
    const std::set<std::string> help = LongOptions(Help(p.tool), "-");
    std::ifstream in(std::string(QW_PACKAGING_DIR) + "/" + p.page);
    ASSERT_TRUE(in) << p.page;
    std::stringstream page;
    page << in.rdbuf();
    ASSERT_GE(help.size(), 3u);
    EXPECT_EQ(LongOptions(page.str(), "\\\\-"), help);
  }
}

}  // namespace
