// Another program (mtools here) changing a mounted image, as a user does while the desktop
// program keeps its images mounted: between the mount and a pass, and between two moves of a
// pass. Every file keeps its content (the changed one as the other program left it) and fsck.fat
// finds the volume clean.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/interface/EngineState.h"
#include "platform/fatimage/ChainMover.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/FatTestSupport.h"
#include "tests/support/RecordingCallbacks.h"

namespace vornel::testing {
namespace {

// What the other program does: a 200,000-byte file copied in, `path` deleted, or `path` written
// over with 200,000 bytes (mcopy -o), larger than it was.
void Apply(FatImage& image, Change change, const std::string& path) {
  switch (change) {
    case Change::Add:
      image.AddFile("NEWFILE.BIN", BlockContent("new file", 200000));
      break;
    case Change::Delete:
      image.Delete(path);
      break;
    case Change::Extend:
      image.AddFile(path, BlockContent("extended", 200000));
      break;
  }
}

class FatOtherProgramTest : public LibraryOnFatImages<std::tuple<FatImageOptions, ChangeCase>> {
 protected:
  // Unmounts and checks the image with the tools: clean, and every file as expected.
  void ExpectIntact(std::shared_ptr<fat::FatVolume>& volume, const FatImage& image,
                    const std::map<std::string, std::uint64_t>& expected) {
    volume.reset();
    ASSERT_EQ(VornelDrive_Unmount("E:"), 1);
    std::string output;
    EXPECT_EQ(image.Fsck(false, &output), 0) << output;
    EXPECT_EQ(image.ChecksumAll(), expected);
  }
};

TEST_P(FatOtherProgramTest, ChangedBetweenMountAndPass) {
  const auto& [options, change] = GetParam();
  auto image = MakeFragmentedImage(MakeTempFolder("fat-other-before"), options);
  auto volume = MountImage("E:", image->Path());
  ASSERT_NE(volume, nullptr);
  Apply(*image, change.change, "big fragmented.bin");
  const auto expected = image->ChecksumAll();

  RunProgramPass({"E:\\"}, common::ProgramMode::Depth);

  EXPECT_GT(volume->MovedClusters(), 0u);
  EXPECT_EQ(volume->Rereads(), 1u);  // at the analysis's open; the pass's opens find it unchanged
  ExpectIntact(volume, *image, expected);
}

// The change is made when the pass announces its first move of a fragmented file, between that
// announcement and the move itself: the file deleted or written over, or a new file taking the
// lowest free clusters, where the move was headed.
TEST_P(FatOtherProgramTest, ChangedBetweenTwoMoves) {
  const auto& [options, change] = GetParam();
  auto image = MakeFragmentedImage(MakeTempFolder("fat-other-during"), options);
  auto volume = MountImage("E:", image->Path());
  ASSERT_NE(volume, nullptr);
  const std::vector<std::string> fragmented = {"big fragmented.bin",
                                               "Documents/Reports 2024/fragmented report.bin",
                                               "Ünïcödé Ωμέγα/日本語のファイル.dat",
                                               "More/piece 0.bin",
                                               "More/piece 1.bin",
                                               "More/piece 2.bin",
                                               "More/piece 3.bin"};
  test::CallbackRecorder recorder;
  std::string changed;
  std::map<std::string, std::uint64_t> expected;
  std::optional<test::RecordedCall> report;  // the report of the move that followed the change
  fat::FatVolume::MoveFailure failure;
  std::uint64_t requestsThen = 0;
  recorder.SetAnswer([&](const test::RecordedCall& call) -> std::int32_t {
    if (call.slot != "FileMove" || !call.text) return 1;
    const std::int64_t event = call.numbers.at(0);
    if (changed.empty() && event == 1) {
      for (const std::string& path : fragmented) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (call.text->size() >= name.size() &&
            call.text->compare(call.text->size() - name.size(), name.size(), name) == 0) {
          changed = path;
          Apply(*image, change.change, path);
          expected = image->ChecksumAll();
          break;
        }
      }
    } else if (!changed.empty() && !report && event == 2) {
      report = call;
      failure = volume->LastMoveFailure();
      requestsThen = volume->MoveRequests();
    }
    return 1;
  });

  RunProgramPass({"E:\\"}, common::ProgramMode::Depth, true);

  ASSERT_FALSE(changed.empty()) << "no fragmented file was announced";
  ASSERT_TRUE(report.has_value());
  const std::int64_t outcome = report->numbers.at(1);
  EXPECT_NE(outcome, 1) << report->ToString();  // not moved
  EXPECT_NE(outcome, 2) << report->ToString();
  EXPECT_EQ(failure.error, kErrorVolumeChanged);
  EXPECT_NE(failure.reason.find("the volume was changed by another program"), std::string::npos) << failure.reason;
  // The pass went on with the next moves. (Those headed into the changed area are refused until
  // the next stage opens the volume and reads its bitmap again.)
  EXPECT_GT(volume->MoveRequests(), requestsThen);
  ExpectIntact(volume, *image, expected);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndChanges, FatOtherProgramTest,
                         ::testing::Combine(::testing::Values(kFat16, kFat32), ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                           return "Fat" + std::to_string(std::get<0>(info.param).fatBits) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vornel::testing
