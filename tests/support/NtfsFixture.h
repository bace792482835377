// NTFS images made at run time with mkntfs and ntfscp, and read back with the NTFS package's own
// tools (ntfsinfo, ntfscat, ntfsls, ntfsfix), so that every check stays with code nobody here wrote.
//
// Images live in a fresh folder under the build folder's test-tmp; nothing is mounted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vornel::testing {

// Ends the test with exit code 77 (skipped) when the NTFS tools are missing.
void RequireNtfsTools();

// One run of a file's unnamed $DATA as ntfsinfo prints it; lcn is -1 for a sparse run.
struct NtfsRun {
  std::int64_t vcn = 0;
  std::int64_t lcn = 0;
  std::int64_t length = 0;
  bool operator==(const NtfsRun&) const = default;
};

// One attribute record of a file's unnamed $DATA as ntfsinfo prints it: the MFT record holding it
// and the VCNs it maps.
struct NtfsPiece {
  std::uint64_t mftRecord = 0;
  std::int64_t lowestVcn = 0;
  std::int64_t highestVcn = 0;
  bool operator==(const NtfsPiece&) const = default;
};

// ntfsinfo's runs as the retrieval pointers give them: (lcn, length), touching runs joined.
std::vector<std::pair<std::int64_t, std::int64_t>> Coalesced(const std::vector<NtfsRun>& runs);

// Bytes that do not compress (the same for the same seed): a compressed file stores its units
// of them whole.
std::string IncompressibleContent(std::size_t bytes, unsigned seed);

class NtfsImage {
 public:
  // mkntfs on a new image of sizeMiB MiB with clusters of clusterBytes.
  NtfsImage(const std::string& folder, const std::string& name, std::uint32_t sizeMiB = 8,
            std::uint32_t clusterBytes = 4096);
  // An image made elsewhere (the demo script), read and checked with the same tools.
  static NtfsImage Existing(const std::string& path);
  const std::string& Path() const { return path_; }

  // Volume paths are written "name" or "dir/name" (folders must exist).
  void AddFile(const std::string& path, const std::string& content);
  // The package's tools cannot make folders or compressed files without mounting; these make them
  // through libntfs-3g itself. A compressed file is made in a folder marked compressed, as
  // Windows makes them.
  void MakeFolder(const std::string& path, bool compressed = false);
  void AddFileWithLibrary(const std::string& path, const std::string& content);
  // Appends to a file through libntfs-3g, which compresses what it appends to a compressed file
  // (a unit at a time: appends of whole units keep every unit as the library stores it alone).
  void AppendWithLibrary(const std::string& path, const std::string& content);
  // Grows the files in turns, `rounds` times, each turn appending `piece(file, round)` to one file
  // through libntfs-3g in one mount: each file's clusters interleave with the others', and a file
  // of enough runs gets an attribute list with its runs spread over extension records.
  void AppendInTurnsWithLibrary(const std::vector<std::string>& paths, int rounds,
                                const std::function<std::string(std::size_t file, int round)>& piece);
  // Marks a file's unnamed $DATA and its attributes encrypted, as Windows' EFS leaves them: the
  // NTFS tools cannot make encrypted files, and no tool here reads them (ntfscat refuses), so their
  // content is what their clusters hold (StoredBytes).
  void MarkEncrypted(const std::string& path);
  // The bytes of the file's stored clusters in VCN order, read from the image.
  std::string StoredBytes(const std::string& path) const;
  // A second name (hard link) `link` of the file `path`, made through libntfs-3g.
  void AddHardLink(const std::string& path, const std::string& link);
  // Grows a file at its end by `bytes` with ntfsfallocate: allocations between other files'
  // growth interleave, which is how real fragmentation comes about.
  void Grow(const std::string& path, std::uint64_t bytes);
  // Sets the file's size with ntfstruncate; growing leaves the new part sparse.
  void Truncate(std::uint64_t inode, std::uint64_t bytes);
  std::uint64_t InodeOf(const std::string& path) const;

  // The unnamed $DATA's runs (empty for resident data), from ntfsinfo -v -F.
  std::vector<NtfsRun> RunsOf(const std::string& path) const;
  // The attribute records of the unnamed $DATA, in the order ntfsinfo -v -F dumps them (base record
  // first, then the extension records); one for a file without an attribute list.
  std::vector<NtfsPiece> DataPiecesOf(const std::string& path) const;
  // A folder's index allocation's runs ($INDEX_ALLOCATION named $I30; empty when its index lies
  // all in its root), from ntfsinfo -v -F.
  std::vector<NtfsRun> IndexRunsOf(const std::string& path) const;
  // Every name on the volume, folders by folder (ntfsls -R -a), with what the tool said.
  std::string Listing() const;
  // Content from ntfscat.
  std::string ReadFile(const std::string& path) const;
  // $Bitmap's bytes (ntfscat -i 6).
  std::string Bitmap() const;
  // Marks one cluster used or free by editing $Bitmap's bytes in the image, as a damaged volume
  // or another program would have it.
  void SetBitmapBit(std::uint64_t cluster, bool used);
  // Where in the image the $Bitmap byte of `cluster` lies, found with the NTFS tools; and the bit
  // set or cleared there with a plain write, as a writer that takes no lock makes it (the tools
  // are kept out of a volume being written).
  std::uint64_t BitmapByteOffset(std::uint64_t cluster) const;
  void SetBitmapBitAt(std::uint64_t byteOffset, std::uint64_t cluster, bool used);
  // The runs of every non-resident attribute of MFT record `record` (ntfsinfo -v -i), by cluster.
  std::vector<NtfsRun> RunsOfRecord(std::uint64_t record) const;
  // ntfsinfo -m's value for a line such as "Volume Size in Clusters".
  std::string InfoValue(const std::string& key) const;
  // What a check built from the tools finds wrong with the files' runs (ntfsinfo; a folder's index
  // allocation's too) against $Bitmap
  // (ntfscat -i 6): a cluster in two files' runs, or in a run but marked free. Empty when sound.
  // *unowned counts clusters marked used that no file listed (nor the metadata files 0-15) owns.
  std::string OwnershipProblems(const std::vector<std::string>& files, std::uint64_t* unowned = nullptr) const;
  // ntfsfix -n's exit code.
  int Check(std::string* output = nullptr) const;

 private:
  NtfsImage() = default;
  std::string Dump(const std::string& path) const;  // ntfsinfo -v -F
  std::string path_;
  // The metadata files' runs, read once: moves never change them.
  mutable std::vector<std::vector<NtfsRun>> metadataRuns_;
};

}  // namespace vornel::testing
