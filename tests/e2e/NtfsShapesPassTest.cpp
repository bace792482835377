// A whole depth pass over an NTFS image with the shapes real Windows volumes have: folders whose
// index allocations lie in pieces, files whose runs an attribute list spreads over extension
// records, compressed files (one stored whole, one with units stored in fewer clusters than they
// hold) and encrypted files. The engine's eligibility rules leave folders and sparse files where
// they are, so the pass meets those only as things it leaves alone; it moves the others, the files
// with an attribute list range by range. A power cut or a failed write at any of its writes changes
// no file: ntfsls -R lists the same names, ntfscat reads the same contents (an encrypted file's
// clusters hold the same bytes), and no cluster is owned twice or owned but marked free.
//
// The folders are made through the ntfs-3g FUSE mount, in turns, so that their index allocations
// are fragmented (the library's own calls place each folder's blocks together); the rest through
// libntfs-3g, as the move tests make them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntfs/NtfsVolume.h"
#include "tests/e2e/FatPassSupport.h"
#include "tests/platform/NtfsTestSupport.h"
#include "tests/support/NtfsFixture.h"
#include "tests/support/NtfsFuseMount.h"

namespace vornel::testing {
namespace {

constexpr std::size_t kUnitBytes = 16 * 4096;  // a compression unit with 4,096-byte clusters
constexpr int kFolderEntries = 40;             // enough long names in turns for fragmented indexes
constexpr int kSpreadAppends = 200;            // one cluster each: enough runs for an attribute list

const std::vector<std::string> kFolders = {"one", "two"};
const std::string kSpread = "spread.bin";
const std::vector<std::string> kReadable = {kSpread, "packed/whole.bin", "packed/sparse.bin", "two/kept.bin"};
const std::vector<std::string> kEncrypted = {"e1.bin", "e2.bin"};

// Every file and folder whose clusters the ownership check reads.
std::vector<std::string> Owners() {
  std::vector<std::string> owners = kFolders;
  owners.insert(owners.end(), kReadable.begin(), kReadable.end());
  owners.insert(owners.end(), kEncrypted.begin(), kEncrypted.end());
  return owners;
}

// The image with every shape, or null with the reason when no FUSE mount can be made here.
std::unique_ptr<NtfsImage> MakeShapesImage(const std::string& folder, std::string* why) {
  auto image = std::make_unique<NtfsImage>(folder, "shapes.img", 8);
  {
    NtfsFuseMount mount(image->Path());
    if (!mount.Ready()) {
      *why = "no FUSE mount here: " + mount.Why();
      return nullptr;
    }
    for (const std::string& name : kFolders) ::mkdir((mount.Root() + "/" + name).c_str(), 0755);
    std::ofstream(mount.Root() + "/two/kept.bin", std::ios::binary) << BlockContent("kept", 10000);
    FillFoldersInTurns(mount.Root(), kFolders, kFolderEntries);
    if (!mount.Unmount()) {
      *why = "the FUSE mount did not end cleanly: " + mount.Why();
      return nullptr;
    }
  }
  image->MakeFolder("packed", true);
  image->AddFileWithLibrary("packed/sparse.bin", std::string(kUnitBytes, 'z') + IncompressibleContent(kUnitBytes, 9));
  image->AddFileWithLibrary("packed/whole.bin", IncompressibleContent(kUnitBytes, 1));
  for (const std::string& name : kEncrypted) image->AddFile(name, BlockContent(name, 4096));
  image->AppendWithLibrary("packed/whole.bin", IncompressibleContent(kUnitBytes, 2));
  for (const std::string& name : kEncrypted) image->Grow(name, 4096);
  for (const std::string& name : kEncrypted) image->MarkEncrypted(name);
  // Grown in turns with two others (two alone soon part), which are then deleted: the holes they
  // leave make the pass's work, and the file alone keeps it small.
  const std::vector<std::string> grown = {kSpread, "spacer1.bin", "spacer2.bin"};
  for (const std::string& name : grown) image->AddFileWithLibrary(name, "");
  image->AppendInTurnsWithLibrary(grown, kSpreadAppends, [](std::size_t file, int round) {
    return BlockContent("s" + std::to_string(file) + "r" + std::to_string(round), 4096);
  });
  NtfsFuseMount mount(image->Path());
  if (!mount.Ready() || ::unlink((mount.Root() + "/spacer1.bin").c_str()) != 0 ||
      ::unlink((mount.Root() + "/spacer2.bin").c_str()) != 0 || !mount.Unmount()) {
    *why = "the FUSE mount did not delete the spacers: " + mount.Why();
    return nullptr;
  }
  return image;
}

class NtfsShapesPassTest : public LibraryOnFatImages<int> {
 protected:
  void SetUp() override {
    LibraryOnFatImages::SetUp();
    RequireNtfsTools();
    std::string why;
    image_ = MakeShapesImage(MakeTempFolder("ntfs-shapes-pass"), &why);
    if (!image_) GTEST_SKIP() << why;
    listing_ = image_->Listing();
    contents_ = Contents();
  }

  // ntfscat's content of every file it reads, the stored bytes of every encrypted one.
  std::map<std::string, std::uint64_t> Contents() const {
    std::map<std::string, std::uint64_t> sums;
    for (const std::string& file : kReadable) sums[file] = Checksum(image_->ReadFile(file));
    for (const std::string& file : kEncrypted) sums[file] = Checksum(image_->StoredBytes(file));
    return sums;
  }

  // Every name listed as before, every file holding what it held, every cluster owned once.
  void ExpectNothingLost(const std::string& where) const {
    EXPECT_EQ(image_->Listing(), listing_) << where;
    EXPECT_EQ(Contents(), contents_) << where;
    EXPECT_EQ(image_->OwnershipProblems(Owners()), "") << where;
  }

  std::unique_ptr<NtfsImage> image_;
  std::string listing_;
  std::map<std::string, std::uint64_t> contents_;
};

TEST_F(NtfsShapesPassTest, NoFileIsLostWhereverADepthPassOverEveryShapeStops) {
  for (const std::string& name : kFolders) ASSERT_GE(image_->IndexRunsOf(name).size(), 2u) << name;
  ASSERT_GE(image_->DataPiecesOf(kSpread).size(), 2u) << "no attribute list";
  std::map<std::string, std::vector<NtfsRun>> before;
  for (const std::string& name : kFolders) before[name] = image_->IndexRunsOf(name);
  for (const std::string& name : kReadable) before[name] = image_->RunsOf(name);
  for (const std::string& name : kEncrypted) before[name] = image_->RunsOf(name);

  const CutBatch pass{image_->Path(), HostFileBytes(image_->Path()),
                      "N:", [](ntfs::NtfsVolume&, const device::WriteFaults&) {
                        ResetEngineForTests();
                        RunProgramPass({"N:\\"}, common::ProgramMode::Depth);
                      }};
  const std::uint64_t total = RunCutBatch(pass, {});
  ExpectNothingLost("after the pass: ");
  std::string output;
  EXPECT_EQ(image_->Check(&output), 0) << output;
  // Left alone: the folders and the sparse file. Moved into fewer pieces: the file with an attribute
  // list, the compressed file stored whole and the encrypted files.
  for (const std::string& name : kFolders) EXPECT_EQ(image_->IndexRunsOf(name), before[name]) << name;
  EXPECT_EQ(image_->RunsOf("packed/sparse.bin"), before["packed/sparse.bin"]);
  for (const std::string& name : {kSpread, std::string("packed/whole.bin"), kEncrypted[0], kEncrypted[1]})
    EXPECT_LT(image_->RunsOf(name).size(), before[name].size()) << name;
  ASSERT_GT(total, 10u);

  const std::vector<std::uint64_t> cuts = SpreadCuts(total, 300);
  std::cout << "stopped at " << cuts.size() << " of " << total << " block writes" << std::endl;
  CutAtEachWrite(pass, total, cuts, [&](const std::string& where) { ExpectNothingLost(where); });
}

}  // namespace
}  // namespace vornel::testing
