// The moves a drive-table rule refused (the exclusions, the size rule) and the distinct files they
// were of, for the programs' reports. Files are told apart by their paths folded with Windows'
// default case table, as the rules match them.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "platform/CaseTable.h"
#include "platform/VolumeNames.h"

namespace vornel {

class RefusalTally {
 public:
  void Count(const std::string& path) {
    std::string key = FoldedName(path, *DefaultCaseTable());
    std::lock_guard lock(mutex_);
    ++moves_;
    files_.insert(std::move(key));
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    moves_ = 0;
    files_.clear();
  }
  std::uint64_t Moves() const {
    std::lock_guard lock(mutex_);
    return moves_;
  }
  std::uint64_t Files() const {
    std::lock_guard lock(mutex_);
    return files_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t moves_ = 0;
  std::set<std::string> files_;
};

}  // namespace vornel
