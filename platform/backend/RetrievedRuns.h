// A file's runs as the volume itself reports them (FSCTL_GET_RETRIEVAL_POINTERS), read by the layers
// of the library that sit over a backend: the checks after a system volume's move and the drive
// table's size rule.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "engine/volume/VolumeOps.h"

namespace vornel {

// The file's runs from its retrieval pointers: extents from VCN startingVcn, as the buffer holds them.
struct RetrievedRuns {
  std::int64_t startingVcn = 0;
  std::vector<RetrievalExtent> extents;
};

// Every run of the open file, from VCN 0, in buffers grown on "more data"; false when the volume
// refuses or answers with something that is not a run list.
bool ReadRetrievedRuns(PerVolumeOps& volume, Handle file, RetrievedRuns* runs);

}  // namespace vornel
