// Analyses and passes of the built program on generated FAT images: the figures agree with the
// image itself, every mode leaves fewer fragmented files, a clean file system and the same file
// contents, and the history line is written and read back by the intelligent mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/CalendarDate.h"
#include "tests/e2e/CliFixture.h"

namespace vornel::testing {
namespace {

using nlohmann::json;

std::string Today() {
  const common::CalendarDate d = common::LocalToday();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
  return text;
}

TEST_F(CliFixture, AnalyzeReportsWhatTheImageHolds) {
  FatImage image = SampleImage();
  const std::string before = HostFileBytes(image.Path());
  CliResult r;
  const json j = RunJson({"analyze", "--map", "--drive", "E:=" + image.Path(), "--history", History(), "E:"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["command"], "analyze");
  EXPECT_EQ(j["filesCounted"], FileCount(image));
  EXPECT_EQ(j["analysis"]["fragmented"], FragmentedFiles(image));
  EXPECT_EQ(j["classes"]["fragmented"], FragmentedFiles(image));
  EXPECT_EQ(j["volumes"], "E: ");
  EXPECT_EQ(j["stopped"], false);

  // The map has the program's geometry, and its fragmented cells are the ones the library counted.
  const auto rows = j["map"]["afterAnalysis"].get<std::vector<std::string>>();
  ASSERT_EQ(rows.size(), 22u);
  long fragmentedCells = 0;
  for (const std::string& row : rows) {
    EXPECT_EQ(row.size(), 73u);
    fragmentedCells += std::count(row.begin(), row.end(), 'F');
  }
  EXPECT_EQ(fragmentedCells, j["analysis"]["fragmentedCells"].get<long>());
  EXPECT_GT(fragmentedCells, 0);

  // An analysis changes nothing: not the image, not the history.
  EXPECT_EQ(HostFileBytes(image.Path()), before);
  EXPECT_FALSE(std::filesystem::exists(History()));
}

TEST_F(CliFixture, TextReportAndPlainMapWhenNotATerminal) {
  FatImage image = SampleImage();
  // --animate keeps the library's pacing pauses, so the analysis outlasts a redraw period and a
  // progress line is written; unpaced, the sample image is analysed before the first redraw.
  const CliResult r = Run({"analyze", "--animate", "--map", "--drive", "E:=" + image.Path(), "E:"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Map after the analysis:\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("F fragmented"), std::string::npos);
  EXPECT_NE(r.out.find("Files counted:"), std::string::npos);
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no colour codes outside a terminal";
  EXPECT_NE(r.err.find("Analysing"), std::string::npos) << "plain progress lines: " << r.err;
  EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

struct ModeCase {
  const char* name;
  const char* mode;
  const char* used;
};

class CliDefragModes : public CliFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(CliDefragModes, LeavesFewerFragmentsAndIntactFiles) {
  const ModeCase& c = GetParam();
  FatImage image = SampleImage();
  const auto contents = image.ChecksumAll();
  const int fragmentedBefore = FragmentedFiles(image);
  ASSERT_GT(fragmentedBefore, 0);

  CliResult r;
  const json j = RunJson({"defrag", "--mode", c.mode, "--drive", "E:=" + image.Path(), "--history", History(),
                          "--report", folder_ + "/report.html", "E:"},
                         &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["mode"]["used"], c.used);
  EXPECT_EQ(j["before"]["fragmentedFiles"], fragmentedBefore);
  EXPECT_LT(j["after"]["fragmentedFiles"].get<int>(), fragmentedBefore);
  EXPECT_GT(j["movedCount"].get<int>(), 0);
  EXPECT_EQ(j["moved"].size(), j["movedCount"].get<size_t>());

  // The image itself agrees, is clean, and every file holds what it held.
  EXPECT_LT(FragmentedFiles(image), fragmentedBefore);
  std::string fsck;
  EXPECT_EQ(image.Fsck(false, &fsck), 0) << fsck;
  EXPECT_EQ(image.ChecksumAll(), contents);

  // The pass's summary line is the history's one line.
  EXPECT_EQ(Lines(History()), std::vector<std::string>{j["summaryLine"].get<std::string>()});
  EXPECT_EQ(j["summaryLine"].get<std::string>().rfind(Today() + "|", 0), 0u);

  // The HTML report names every moved file and shows fragments before and after.
  const std::string html = HostFileBytes(folder_ + "/report.html");
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  for (const json& moved : j["moved"]) {
    std::string path = moved["path"];
    EXPECT_NE(html.find(path), std::string::npos) << path;
  }
  EXPECT_NE(html.find(" fragments: "), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos) << "self-contained";
}

INSTANTIATE_TEST_SUITE_P(Modes, CliDefragModes,
                         ::testing::Values(ModeCase{"Fast", "fast", "fast"}, ModeCase{"Depth", "depth", "depth"},
                                           ModeCase{"IntelligentWithoutHistory", "intelligent", "depth"}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The intelligent mode reads the last history line: a recent pass over the same volume that saw
// more fragmentation than now gives fast; an old one gives depth. A history of 31 lines starts over.
TEST_F(CliFixture, IntelligentModeUsesTheHistory) {
  struct Case {
    std::string lastLine;
    size_t linesBefore;
    const char* used;
    size_t linesAfter;
  };
  const std::string recent = Today() + "|999|0|999|0|E:|0|0";
  const std::string old = "2000-01-01|999|0|999|0|E:|0|0";
  for (const Case& c : {Case{recent, 1, "fast", 2}, Case{old, 1, "depth", 2}, Case{recent, 31, "fast", 1},
                        Case{recent, 30, "fast", 31}}) {
    {
      std::ofstream history(History(), std::ios::binary | std::ios::trunc);
      for (size_t i = 1; i < c.linesBefore; ++i) history << "2000-01-01|1|0|1|0|E:|0|0\r\n";
      history << c.lastLine << "\r\n";
    }
    FatImage image = SampleImage("image" + std::to_string(c.linesBefore) + c.used + ".img");
    CliResult r;
    const json j =
        RunJson({"defrag", "--mode", "intelligent", "--drive", "E:=" + image.Path(), "--history", History(), "E:"}, &r);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(j["mode"]["used"], c.used) << c.lastLine;
    const std::vector<std::string> lines = Lines(History());
    EXPECT_EQ(lines.size(), c.linesAfter);
    EXPECT_EQ(lines.back(), j["summaryLine"].get<std::string>());
  }
}

TEST_F(CliFixture, HistoryThatCannotBeWrittenDoesNotFailThePass) {
  FatImage image = SampleImage();
  std::filesystem::create_directory(History());  // a folder where the file should be
  CliResult r;
  const json j = RunJson({"defrag", "--drive", "E:=" + image.Path(), "--history", History(), "E:"}, &r);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(j["history"]["updated"], false);
  EXPECT_EQ(image.Fsck(false), 0);
}

TEST_F(CliFixture, VolumesListsTheDrivesFolder) {
  const std::string drives = folder_ + "/drives";
  std::filesystem::create_directory(drives);
  FatImage e(drives, "E.img", FatImageOptions{});
  FatImage f(drives, "F.img", FatImageOptions{12, 2048, 2, "SMALL"});
  std::ofstream(drives + "/G.img", std::ios::binary) << std::string(1 << 16, 'x');  // no file system
  CliResult r;
  const json j = RunJson({"volumes", "--drives", drives}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(j["volumes"].size(), 2u);
  EXPECT_EQ(j["volumes"][0]["root"], "E:\\");
  EXPECT_EQ(j["volumes"][0]["fileSystem"], "FAT16");
  EXPECT_EQ(j["volumes"][1]["root"], "F:\\");
  EXPECT_EQ(j["volumes"][1]["fileSystem"], "FAT12");
  EXPECT_EQ(j["volumes"][0]["disk"], "image");  // an image file is neither an SSD nor a disk that seeks
  const uint64_t capacity = j["volumes"][0]["capacityBytes"];
  EXPECT_GT(capacity, 15u << 20);
  EXPECT_EQ(j["volumes"][0]["capacity"].get<std::string>().find(" MB"), 5u);  // "15.xx MB"
  ASSERT_EQ(j["notMounted"].size(), 1u);
  EXPECT_EQ(j["notMounted"][0]["volume"], "G:");
  EXPECT_EQ(j["notMounted"][0]["path"], drives + "/G.img");
  EXPECT_FALSE(j["notMounted"][0]["reason"].get<std::string>().empty());

  const CliResult text = Run({"volumes", "--drives", drives});
  EXPECT_NE(text.out.find("G: " + drives + "/G.img not mounted: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("FAT12"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("E:\\     image   image    FAT16"), std::string::npos) << text.out;
  // The build folder is marked portable: the history and drives/ stay beside the program.
  const std::string bin = std::filesystem::path(VornelProgram()).parent_path().string();
  EXPECT_NE(text.out.find("layout: portable"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("history: " + bin + "/VLD_INFO.data\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("drives: " + bin + "/drives\n"), std::string::npos) << text.out;
  // The JSON form says the same for scripts.
  EXPECT_EQ(j["folders"]["layout"], "portable");
  EXPECT_EQ(j["folders"]["history"], bin + "/VLD_INFO.data");
  EXPECT_EQ(j["folders"]["drives"], bin + "/drives");
}

// Unlike the desktop program's list, vornel's shows a volume mounted at A:, and its help says so.
TEST_F(CliFixture, VolumesListsEveryMountedLetterAToo) {
  FatImage a(folder_, "a.img", FatImageOptions{12, 2048, 2, "FLOPPY"});
  CliResult r;
  const json j = RunJson({"volumes", "--drive", "A:=" + a.Path()}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(j["volumes"].size(), 1u);
  EXPECT_EQ(j["volumes"][0]["root"], "A:\\");
  const CliResult help = Run({"volumes", "--help"});
  EXPECT_NE(help.out.find("A: too, which the desktop"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace vornel::testing
