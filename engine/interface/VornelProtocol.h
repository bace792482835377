// Names for the numbers and texts that travel through the library's C interface (Vornel.h): what
// a caller passes in and what the callbacks and queries hand back. C++ only; the C interface
// itself keeps plain integers.
#pragma once

#include <cstdint>

namespace vornel {

// E_fun_MOXA_SetDefragMode: the library knows only these two. Fast runs stages 1 and 2, depth all
// four; any other value switches every stage off, which the next pass turns into all four on.
enum class LibraryMode : std::int32_t { Fast = 0, Depth = 1 };

// VornelDefragLogCB's kind: how a logged file was changed.
inline constexpr std::int32_t kLogCombined = 1;      // its fragments were combined
inline constexpr std::int32_t kLogMovedForward = 2;  // it was moved towards the volume's start

// VornelGridCellCB's origin.
inline constexpr std::int32_t kCellFromAnalysis = 1;
inline constexpr std::int32_t kCellFromPass = 2;

// VornelFileMoveCB's event.
inline constexpr std::int32_t kMoveAnnounced = 1;  // text = stage title + name
inline constexpr std::int32_t kMoveReported = 2;   // text = name, with an outcome below

// VornelFileMoveCB's outcome of a reported move.
inline constexpr std::int32_t kOutcomeMoved = 1;          // stages 1 to 3
inline constexpr std::int32_t kOutcomeExtentMoved = 2;    // stage 4
inline constexpr std::int32_t kOutcomeForwardFailed = 3;  // stages 2 and 3
inline constexpr std::int32_t kOutcomeCombineFailed = 4;  // stage 1; stage 4: nothing of the file moved
inline constexpr std::int32_t kOutcomeExtentFailed = 5;   // stage 4

// What the texts of VornelScannedCB and VornelAnalyzedCB start with; the path follows.
inline constexpr char kScannedPrefix[] = "Scanned: ";
inline constexpr char kAnalyzedPrefix[] = "Analyzed: ";

// The stage titles that open an announced move's text, stage 1 to 4.
inline constexpr char kStage1Title[] = "Defragmentation Part 1 of 4: Combine Fragments ";
inline constexpr char kStage2Title[] = "Defragmentation Part 2 of 4: Optimize File Fragments ";
inline constexpr char kStage3Title[] = "Defragmentation Part 3 of 4: Optimize File Location ";
inline constexpr char kStage4Title[] = "Defragmentation Part 4 of 4: Combine Stubborn Fragments ";
inline constexpr const char* kStageTitles[] = {kStage1Title, kStage2Title, kStage3Title, kStage4Title};

// VornelDrive_GetDriveTypeA's answer (the Windows drive types the drive table uses).
inline constexpr std::uint32_t kDriveNoRootDir = 1;  // no volume at that letter
inline constexpr std::uint32_t kDriveRemovable = 2;  // a device
inline constexpr std::uint32_t kDriveFixed = 3;      // an image file

}  // namespace vornel
