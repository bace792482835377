// Whether a move really put the range where it was asked to go. The system's move call can report
// success for a move it made only in part, or to other clusters; the file's retrieval pointers,
// read again after the move, are the only witness.
#pragma once

#include <cstdint>

#include "platform/backend/RetrievedRuns.h"

namespace vornel {

// True when clusters [vcn, vcn + count) of the file lie at [lcn, lcn + count), in order.
bool RangeLiesAt(const RetrievedRuns& runs, std::int64_t vcn, std::int64_t lcn, std::uint32_t count);

}  // namespace vornel
