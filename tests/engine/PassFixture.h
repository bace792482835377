// A fixture for tests of the pass and the whole-volume defragmentation: memory volumes whose free
// space is laid out cluster by cluster, and records put into the engine's lists exactly as the
// analysis would file them, so each stage can be driven on its own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/interface/EngineState.h"
#include "engine/interface/Vornel.h"
#include "tests/support/EngineFixture.h"

namespace vornel::test {

class PassFixture : public EngineFixture {
 protected:
  // Adds the file to the volume, and its record (at the next ordinal) to ScannedList and to
  // FragmentedList (two or more extents) or ContiguousList, unless it is excluded.
  void AddAnalysed(MemoryVolume& volume, const std::string& letter, const std::string& name,
                   const std::vector<Extent>& extents, std::uint32_t attributes = kAttrArchive, bool excluded = false) {
    if (attributes & kAttrDirectory)
      volume.AddFolder(name, attributes);
    else
      volume.AddFile(name, extents, attributes);
    FileRecord record;
    record.Path = letter + "\\" + name;
    record.SetName(name.substr(name.rfind('\\') + 1));
    record.SetAttributes(attributes);
    record.Excluded = excluded || record.IsSparse;
    record.Ordinal = static_cast<std::uint32_t>(engine().Volume.ScannedList.size());
    for (const Extent& e : extents) record.TotalClusters += e.Length;
    record.Extents = extents;
    VolumeContext& v = engine().Volume;
    v.ScannedList.push_back(record);
    if (record.Excluded || record.IsDirectory) return;
    (extents.size() >= 2 ? v.FragmentedList : v.ContiguousList).push_back(record.Ordinal);
  }

  // Marks every cluster used that no file uses and that lies outside the given free runs.
  static void OccupyAllBut(MemoryVolume& volume, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& free) {
    auto isFreeRun = [&](std::uint64_t c) {
      for (const auto& [start, count] : free)
        if (c >= start && c < start + count) return true;
      return false;
    };
    for (std::uint64_t c = 0; c < volume.ClusterCount(); ++c)
      if (!volume.IsClusterUsed(c) && !isFreeRun(c)) volume.MarkUsed(c, 1);
  }

  void SetStages(int s1, int s2, int s3, int s4) {
    VolumeContext& v = engine().Volume;
    v.DoCombineFragments = s1;
    v.DoOptimizeFileFragments = s2;
    v.DoOptimizeFileLocation = s3;
    v.DoCombineStubbornFragments = s4;
  }

  // After a pass that only combined whole files, the engine's copy is the volume's allocation.
  void ExpectBitmapCopyMatches(const MemoryVolume& volume) {
    ASSERT_NE(engine().Volume.Bitmap, nullptr);
    for (std::uint64_t c = 0; c < volume.ClusterCount(); ++c)
      ASSERT_EQ(engine().Volume.Bitmap->IsUsed(c), volume.IsClusterUsed(c)) << "cluster " << c;
  }

  static std::string Stage1(const std::string& name) {
    return "Defragmentation Part 1 of 4: Combine Fragments " + name;
  }
  static std::string Stage2(const std::string& name) {
    return "Defragmentation Part 2 of 4: Optimize File Fragments " + name;
  }
  static std::string Stage3(const std::string& name) {
    return "Defragmentation Part 3 of 4: Optimize File Location " + name;
  }
  static std::string Stage4(const std::string& name) {
    return "Defragmentation Part 4 of 4: Combine Stubborn Fragments " + name;
  }

  // Where the file lies on the volume now, as "lcn:length" per extent, space-separated.
  static std::string Placed(const MemoryVolume& volume, const std::string& name) {
    std::string text;
    for (const Extent& e : volume.ExtentsOf(name))
      text += (text.empty() ? "" : " ") + std::to_string(e.Lcn) + ":" + std::to_string(e.Length);
    return text;
  }

  // The volume's open and close log, without file and move entries.
  static std::vector<std::string> VolumeOpens(const MemoryVolume& volume) {
    std::vector<std::string> lines;
    for (const std::string& call : volume.Calls())
      if (call == "open-volume" || call == "close-volume") lines.push_back(call);
    return lines;
  }
};

}  // namespace vornel::test
