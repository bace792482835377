// The fixture of the command-line tests: a temporary folder, the sample FAT volume, and runs of
// the built program with their JSON output parsed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/CliProcess.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {

class CliFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (VornelProgram().empty()) GTEST_SKIP() << "vornel was not built";
    RequireFatTools();
    folder_ = MakeTempFolder("cli");
  }
  void TearDown() override {
    if (!HasFailure() && !folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // The sample volume (folders, long and non-ASCII names, three fragmented files).
  FatImage SampleImage(const std::string& name = "sample.img") {
    FatImage image(folder_, name, FatImageOptions{});
    FillSampleVolume(image);
    return image;
  }

  CliResult Run(const std::vector<std::string>& args) { return RunVornel(folder_, args); }

  // Runs with --json and parses the output; the test fails when it is not one JSON object.
  nlohmann::json RunJson(std::vector<std::string> args, CliResult* result = nullptr) {
    args.push_back("--json");
    const CliResult r = Run(args);
    if (result) *result = r;
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(r.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not JSON: " << e.what() << "\nstdout: " << r.out << "\nstderr: " << r.err;
    }
    return j;
  }

  std::string History() const { return folder_ + "/VLD_INFO.data"; }

  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // Files whose cluster chain is not one run, from the image itself (independent of the library).
  static int FragmentedFiles(const FatImage& image) {
    int fragmented = 0;
    for (const std::string& path : image.ListAll()) {
      if (path.empty() || path.back() == '/') continue;
      const std::vector<std::uint32_t> chain = image.ChainOf(path);
      for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i] != chain[i - 1] + 1) {
          ++fragmented;
          break;
        }
    }
    return fragmented;
  }

  static int FileCount(const FatImage& image) {
    int files = 0;
    for (const std::string& path : image.ListAll())
      if (!path.empty() && path.back() != '/') ++files;
    return files;
  }

  std::string folder_;
};

}  // namespace vornel::testing
