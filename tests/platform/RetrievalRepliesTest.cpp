// The retrieval-pointer reply every backend answers with, over a backend's own run records: the
// NTFS backend answers from its tree's runs as they are, so the reply's shape is checked here for a
// run type of its own, whatever file system lies under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/ControlReplies.h"

namespace vornel {
namespace {

// A backend's own runs: a negative LCN for a run without clusters, as NTFS keeps them.
struct OwnRun {
  std::int64_t vcn;
  std::int64_t lcn;
  std::int64_t length;
};

struct Reply {
  std::uint32_t error = 0;
  std::uint32_t returned = 0;
  RetrievalPointersHeader header{};
  std::vector<RetrievalExtent> extents;
};

Reply Ask(const std::vector<OwnRun>& runs, std::int64_t startingVcn, std::size_t room) {
  const StartingVcnInput in{startingVcn};
  std::vector<std::uint8_t> out(sizeof(RetrievalPointersHeader) + room * sizeof(RetrievalExtent), 0xCC);
  Reply reply;
  const ControlBuffers buffers{&in, sizeof in, out.data(), static_cast<std::uint32_t>(out.size()), &reply.returned};
  reply.error = RetrievalPointersFromRuns(buffers, runs);
  std::memcpy(&reply.header, out.data(), sizeof reply.header);
  if (reply.error == kErrorSuccess || reply.error == kErrorMoreData) {
    for (std::uint32_t i = 0; i < reply.header.extentCount; ++i) {
      RetrievalExtent extent;
      std::memcpy(&extent, out.data() + sizeof reply.header + i * sizeof extent, sizeof extent);
      reply.extents.push_back(extent);
    }
  }
  return reply;
}

TEST(RetrievalReplies, AnswerFromABackendsOwnRunsAsWindowsDoes) {
  // Clusters 100..103, a sparse hole of 2, then 7 clusters at 500.
  const std::vector<OwnRun> file{{0, 100, 4}, {4, -1, 2}, {6, 500, 7}};
  struct Case {
    std::string name;
    std::vector<OwnRun> runs;
    std::int64_t startingVcn;
    std::size_t room;
    std::uint32_t error;
    std::int64_t headerVcn;
    std::vector<RetrievalExtent> extents;
  };
  const std::vector<Case> cases = {
      {"every run", file, 0, 8, kErrorSuccess, 0, {{4, 100}, {6, kNoLcn}, {13, 500}}},
      {"a start inside a run gives that whole run", file, 8, 8, kErrorSuccess, 6, {{13, 500}}},
      {"a start inside the hole", file, 5, 8, kErrorSuccess, 4, {{6, kNoLcn}, {13, 500}}},
      {"a short buffer gives what fits", file, 0, 2, kErrorMoreData, 0, {{4, 100}, {6, kNoLcn}}},
      {"past the last run", file, 13, 8, kErrorHandleEof, 0, {}},
      {"a negative start", file, -1, 8, kErrorInvalidParameter, 0, {}},
      {"no runs: resident, empty or a folder", {}, 0, 8, kErrorSuccess, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Ask(c.runs, c.startingVcn, c.room);
    EXPECT_EQ(reply.error, c.error);
    if (c.error != kErrorSuccess && c.error != kErrorMoreData) continue;
    EXPECT_EQ(reply.header.startingVcn, c.headerVcn);
    ASSERT_EQ(reply.extents.size(), c.extents.size());
    for (std::size_t i = 0; i < c.extents.size(); ++i) {
      EXPECT_EQ(reply.extents[i].nextVcn, c.extents[i].nextVcn) << i;
      EXPECT_EQ(reply.extents[i].lcn, c.extents[i].lcn) << i;
    }
    EXPECT_EQ(reply.returned, sizeof(RetrievalPointersHeader) + c.extents.size() * sizeof(RetrievalExtent));
  }
}

}  // namespace
}  // namespace vornel
