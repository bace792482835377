// The handles of the FAT and exFAT volumes once another program has made the image unreadable:
// every request on a handle taken before is refused with ERROR_UNRECOGNIZED_VOLUME, as the NTFS
// volume refuses it, instead of answering from the copy of a volume the disk no longer holds; once
// the boot sector is back, the volume opens and answers again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/volume/IoctlLayouts.h"
#include "platform/backend/MountedVolume.h"
#include "platform/exfat/ExfatVolume.h"
#include "platform/fatimage/FatVolume.h"
#include "tests/support/ExfatFixture.h"
#include "tests/support/FatFixture.h"

namespace vornel::testing {
namespace {

struct BackendCase {
  const char* name;
  // Makes an empty image in `folder`; its path. The requests are asked of the volume and its root.
  std::function<std::string(const std::string& folder)> makeImage;
  std::function<std::shared_ptr<MountedVolume>(const std::string& image, std::string* why)> open;
};
void PrintTo(const BackendCase& c, std::ostream* out) { *out << c.name; }

std::string MakeFat(const std::string& folder) {
  RequireFatTools();
  return FatImage(folder, "fat.img", FatImageOptions{}).Path();
}

std::string MakeExfat(const std::string& folder) {
  RequireExfatTools();
  return MakeExfatImage(folder, "exfat.img", 8, 4096);
}

const BackendCase kBackends[] = {
    {"Fat", MakeFat,
     [](const std::string& image, std::string* why) -> std::shared_ptr<MountedVolume> {
       return fat::FatVolume::Open(image, why);
     }},
    {"Exfat", MakeExfat,
     [](const std::string& image, std::string* why) -> std::shared_ptr<MountedVolume> {
       return exfat::ExfatVolume::Open(image, why);
     }},
};

void WriteSignature(const std::string& image, const char* bytes) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(510);
  file.write(bytes, 2);
}

class ImageVolumeHandlesTest : public ::testing::TestWithParam<BackendCase> {};

TEST_P(ImageVolumeHandlesTest, HandlesTakenBeforeTheVolumeBecameUnreadableAreRefused) {
  const std::string image = GetParam().makeImage(MakeTempFolder("handles-unreadable"));
  std::string why;
  const std::shared_ptr<MountedVolume> volume = GetParam().open(image, &why);
  ASSERT_TRUE(volume) << why;
  const Handle device = volume->CreateFile("\\\\.\\E:", 0, 0, kOpenExisting, 0);
  const Handle root = volume->CreateFile("E:\\", 0, 0, kOpenExisting, kFileFlagBackupSemantics);
  ASSERT_NE(device, kInvalidHandle);
  ASSERT_NE(root, kInvalidHandle);

  std::vector<std::uint8_t> out(4096);
  std::uint32_t returned = 0;
  const StartingLcnInput fromLcn0{};
  const StartingVcnInput fromVcn0{};
  struct Request {
    const char* what;
    Handle handle;
    std::uint32_t code;
    const void* in;
    std::uint32_t inSize;
  };
  const Request requests[] = {
      {"volume bitmap", device, kFsctlGetVolumeBitmap, &fromLcn0, sizeof fromLcn0},
      {"drive geometry", device, kIoctlDiskGetDriveGeometry, nullptr, 0},
      {"retrieval pointers", root, kFsctlGetRetrievalPointers, &fromVcn0, sizeof fromVcn0},
  };
  for (const Request& r : requests) {
    EXPECT_TRUE(volume->DeviceIoControl(r.handle, r.code, r.in, r.inSize, out.data(),
                                        static_cast<std::uint32_t>(out.size()), &returned))
        << r.what << " while readable: " << volume->LastError();
  }

  WriteSignature(image, "\0\0");
  // A path not in the copy makes the volume compare itself with the disk, and find it unreadable.
  EXPECT_FALSE(volume->PathFileExists("E:\\made by another program"));
  EXPECT_EQ(volume->CreateFile("\\\\.\\E:", 0, 0, kOpenExisting, 0), kInvalidHandle);
  for (const Request& r : requests) {
    returned = 1234;
    EXPECT_FALSE(volume->DeviceIoControl(r.handle, r.code, r.in, r.inSize, out.data(),
                                         static_cast<std::uint32_t>(out.size()), &returned))
        << r.what;
    EXPECT_EQ(volume->LastError(), kErrorUnrecognizedVolume) << r.what;
    EXPECT_EQ(returned, 0u) << r.what;
  }

  WriteSignature(image, "\x55\xAA");
  const Handle again = volume->CreateFile("\\\\.\\E:", 0, 0, kOpenExisting, 0);
  ASSERT_NE(again, kInvalidHandle) << volume->LastError();
  EXPECT_TRUE(volume->DeviceIoControl(again, kFsctlGetVolumeBitmap, &fromLcn0, sizeof fromLcn0, out.data(),
                                      static_cast<std::uint32_t>(out.size()), &returned))
      << volume->LastError();
  for (const Handle h : {again, root, device}) EXPECT_TRUE(volume->CloseHandle(h));
}

INSTANTIATE_TEST_SUITE_P(Backends, ImageVolumeHandlesTest, ::testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornel::testing
