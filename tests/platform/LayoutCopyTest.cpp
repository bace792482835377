// The dry run's copy of a volume's layout, taken here from a memory volume built with the cases
// that matter: every entry's clusters (sparse runs, folders owning clusters, deep folders), the
// clusters no entry owns, listing order, and the refusals the copy must repeat.
#include <gtest/gtest.h>

#include <memory>

#include "platform/memory/LayoutCopy.h"
#include "tests/platform/MemoryVolumeRequests.h"

namespace vornel::test {
namespace {

std::vector<std::string> Listing(MountedVolume& volume, const std::string& pattern) {
  std::vector<std::string> names;
  FindData data;
  const FindHandle find = volume.FindFirstFile(pattern, &data);
  if (find == kInvalidFindHandle) return names;
  do names.push_back(data.name);
  while (volume.FindNextFile(find, &data));
  volume.FindClose(find);
  return names;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> Pairs(const std::vector<Extent>& extents) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const Extent& e : extents) pairs.emplace_back(e.Lcn, e.Length);
  return pairs;
}

TEST(LayoutCopy, CopiesEveryEntrysClustersAndWhatNoEntryOwns) {
  MemoryVolume source(300, 512, 4);
  source.AddFile("zeta.bin", {{100, 3}, {20, 2}});  // listed first though its name sorts last
  source.AddFolder("Docs", kAttrDirectory, {{50, 1}});
  source.AddFile("Docs\\Deep\\a.txt", {{60, 2}}, kAttrArchive | kAttrHidden, 5000);
  source.AddFile("sparse.dat", {{70, 2}, {kNoClusters, 10}, {72, 1}});
  source.AddFile("empty.txt", {}, kAttrArchive, 0);
  source.MarkUsed(0, 16);    // the file system's own structures
  source.MarkUsed(290, 10);  // and something at the end
  source.AddFile("locked.db", {{200, 4}});
  source.AddFile("packed.cmp", {{210, 4}});
  source.FailOpen("locked.db");
  source.FailRetrieval("packed.cmp", kErrorAccessDenied);
  source.SetWriteRefusal("damaged: repair it first");

  std::string why;
  const std::shared_ptr<MemoryVolume> copy = CopyLayout(source, "E:", &why);
  ASSERT_TRUE(copy) << why;
  EXPECT_EQ(copy->ClusterCount(), 300u);
  EXPECT_EQ(copy->BytesPerCluster(), 2048u);
  for (std::uint64_t lcn = 0; lcn < 300; ++lcn) EXPECT_EQ(copy->IsClusterUsed(lcn), source.IsClusterUsed(lcn)) << lcn;
  for (const char* path : {"zeta.bin", "Docs", "Docs\\Deep\\a.txt", "sparse.dat", "empty.txt"})
    EXPECT_EQ(Pairs(copy->ExtentsOf(path)), Pairs(source.ExtentsOf(path))) << path;
  EXPECT_EQ(Listing(*copy, "E:\\*.*"), Listing(source, "E:\\*.*"));
  EXPECT_EQ(Listing(*copy, "E:\\Docs\\Deep\\*.*"), Listing(source, "E:\\Docs\\Deep\\*.*"));
  EXPECT_EQ(copy->WriteRefusal(), "damaged: repair it first");

  // What the volume refuses, the copy refuses with the same error.
  EXPECT_EQ(OpenEntry(*copy, "E:\\locked.db"), kInvalidHandle);
  EXPECT_EQ(copy->LastError(), kErrorAccessDenied);
  const Handle packed = OpenEntry(*copy, "E:\\packed.cmp");
  ASSERT_NE(packed, kInvalidHandle);
  const RetrievalAnswer answer = RequestRetrieval(*copy, packed, 4096);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.error, kErrorAccessDenied);

  // Moves on the copy change the copy alone.
  copy->SetWriteRefusal("");
  const Handle device = OpenVolumeDevice(*copy);
  const Handle zeta = OpenEntry(*copy, "E:\\zeta.bin");
  EXPECT_EQ(RequestMove(*copy, device, zeta, 0, 150, 3), 0u);
  EXPECT_EQ(Pairs(copy->ExtentsOf("zeta.bin")).front(), (std::pair<std::uint64_t, std::uint64_t>{150, 3}));
  EXPECT_EQ(Pairs(source.ExtentsOf("zeta.bin")).front(), (std::pair<std::uint64_t, std::uint64_t>{100, 3}));
  EXPECT_EQ(copy->CheckConsistency(), "");
}

TEST(LayoutCopy, RefusesAVolumeWhoseLayoutCannotBeRead) {
  struct Case {
    const char* name;
    void (*fault)(MemoryVolume&);
    const char* reason;
  };
  for (const Case& c : {
           Case{"cluster size", [](MemoryVolume& v) { v.FailQuery(MemoryVolume::Query::DiskFreeSpace); },
                "cluster size"},
           Case{"device", [](MemoryVolume& v) { v.FailVolumeOpen(); }, "cannot be opened"},
           Case{"bitmap", [](MemoryVolume& v) { v.FailBitmapRead(1); }, "bitmap"},
       }) {
    MemoryVolume source(64);
    source.AddFile("a", {{3, 2}});
    c.fault(source);
    std::string why;
    EXPECT_EQ(CopyLayout(source, "E:", &why), nullptr) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
}

}  // namespace
}  // namespace vornel::test
