/* Vornel: the defragmentation engine's C interface.
 *
 * One engine state exists per loaded library; every export reads or changes it. One thread drives
 * the exports; only E_fun_MOXA_Stop may be called from another thread while that thread works.
 * Texts are zero-terminated 8-bit strings (UTF-8 on Linux, the ANSI code page on Windows). Texts
 * handed to callbacks are valid only during the call. Exports that fill a caller's buffer write the
 * text's bytes without a terminating zero: zero-fill the buffer first. No export throws.
 */
#ifndef VORNEL_H
#define VORNEL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VORNEL_CALL __stdcall
#else
#define VORNEL_CALL
#endif

#if defined(_WIN32)
/* The library's exports are listed by name in its .def file, undecorated on 32-bit builds too. */
#define VORNEL_API
#elif defined(VORNEL_BUILDING_LIBRARY)
#define VORNEL_API __attribute__((visibility("default")))
#else
#define VORNEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Callbacks. Colours are 0x00BBGGRR; 64-bit cluster numbers travel as low, high halves. ---- */

/* One map cell: changed 0/1, cell index from 1, class colour, origin 1 = analysis, 2 = pass. */
typedef int32_t(VORNEL_CALL* VornelGridCellCB)(int32_t changed, uint32_t cellIndex, uint32_t colour, int32_t origin);
/* Class shares in whole percent, each followed by its colour. Same shape for the grid band. */
typedef int32_t(VORNEL_CALL* VornelCingulumCB)(uint32_t fragmentedPct, uint32_t colourRed, uint32_t contiguousPct,
                                               uint32_t colourGreen, uint32_t unmovablePct, uint32_t colourGrey,
                                               uint32_t directoryPct, uint32_t colourBlue);
/* One segment of the fragment bar; colour is always 255. */
typedef int32_t(VORNEL_CALL* VornelFileFragmentCingulumCB)(uint32_t segmentIndex, uint32_t percent, uint32_t colour);
/* "Scanned: " + path, running count within the target from 1. */
typedef int32_t(VORNEL_CALL* VornelScannedCB)(const char* text, uint32_t count);
/* "Analyzed: " + path, ordinal from 0. */
typedef int32_t(VORNEL_CALL* VornelAnalyzedCB)(const char* text, uint32_t ordinal);
/* Class of each analysed entry; at most one flag is 1, none means contiguous. */
typedef int32_t(VORNEL_CALL* VornelFileAnalyzedCB)(const char* path, uint32_t ordinal, int32_t fragmented,
                                                   int32_t unmovable, int32_t directory);
/* event 1 announces a move (text = stage title + name), event 2 reports it (text = name). */
typedef int32_t(VORNEL_CALL* VornelFileMoveCB)(const char* text, int32_t event, int32_t outcome, uint32_t count,
                                               uint32_t lcnLow, uint32_t lcnHigh, uint32_t length);
/* Stage progress; (0, 0, 0, 100) ends the pass. */
typedef int32_t(VORNEL_CALL* VornelProgressCB)(int32_t zero, uint32_t index, uint32_t total, uint32_t percent);
/* Log replay: (NULL, 0, total) first, then (path, 1, 0) combined and (path, 2, 0) moved forward. */
typedef int32_t(VORNEL_CALL* VornelDefragLogCB)(const char* text, int32_t kind, uint32_t total);

/* ---- Whole-volume and map family ---- */
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init(void);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init_Grid_SetGridColor_CB(VornelGridCellCB gridCell,
                                                                  VornelCingulumCB scanFileCingulum,
                                                                  VornelCingulumCB gridCingulum,
                                                                  VornelFileFragmentCingulumCB fileFragment);
/* volumeName is a letter and a colon ("C:"); 1 when opened and geometry, free space and bitmap read. */
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Open_Volume(const char* volumeName);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Init_Analyze(void);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Grid_ReInit(uint32_t cellCount);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Start_Analyze(void);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Close_Volume(void);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_Start_Defrag(void);
VORNEL_API int32_t VORNEL_CALL E_fun_QZ_ScanFile_Cingulum_ReInit(void);

/* ---- Target-list family ---- */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_CB(VornelScannedCB scanned, VornelAnalyzedCB analyzed,
                                                   VornelFileAnalyzedCB fileAnalyzed, VornelFileMoveCB fileMove,
                                                   VornelProgressCB progress, VornelDefragLogCB defragLog);
/* 1 when added or covered by a folder target already held; 0 when missing or the same file twice. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_AddFiles(const char* path);
VORNEL_API uint32_t VORNEL_CALL E_fun_MOXA_GetWillDefragFileCount(void);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_Analyze(void);
/* 1 and the scanned count, fragmented files and red cells; 0 (nothing written) on a null pointer. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_GetAnalyze_Info(uint32_t* scanned, uint32_t* fragmented,
                                                                uint32_t* fragmentedCells);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Start_Defrag(void);
/* May be called from any thread. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Stop(void);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_Init(void);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetDefragLog(void);
/* buffer: at least 256 zero-filled bytes. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetSimpleDefragReport(char* buffer, int32_t* movedCount);
/* 0 fast, 1 depth, anything else: all stages at the next pass. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_SetDefragMode(int32_t mode);
/* buffer: at least 260 zero-filled bytes, or NULL. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetDefrag_InfoLog(char* buffer);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetAnalyze_InfoLog(char* buffer);
/* buffer: 524,289 zero-filled bytes; a longer text is not written (result 0). Prefer the Ex forms. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetScanedFileFragmentInfo(const char* path, char* buffer,
                                                                    int32_t* clusterCount);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetFileFragmentInfo(const char* path, char* buffer);
/* -1 when not found (or unreadable, or a null pointer), else the text's length L; text and a
 * terminating zero are written only when L < bufferSize. A null buffer with bufferSize 0 asks for
 * the length alone. clusterCount is written when found. */
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetScanedFileFragmentInfoEx(const char* path, char* buffer,
                                                                      int32_t bufferSize, int32_t* clusterCount);
VORNEL_API int32_t VORNEL_CALL E_fun_MOXA_GetFileFragmentInfoEx(const char* path, char* buffer, int32_t bufferSize);

/* ---- Drive table: volumes are FAT images or devices mounted at letters ---- */

/* "E:" and "/path/disk.img": 1 mounted, 0 refused (VornelDrive_LastError says why). */
VORNEL_API int32_t VornelDrive_Mount(const char* volumeName, const char* imagePath);
/* 1 when the letter was mounted; flushes and closes the image. */
VORNEL_API int32_t VornelDrive_Unmount(const char* volumeName);
/* Why the last mount was refused; valid until the next mount on this thread. */
VORNEL_API const char* VornelDrive_LastError(void);
/* 0: later passes skip the map's pacing pauses (no live map to watch); 1, the default: keep them. */
VORNEL_API void VornelDrive_SetPacing(int32_t on);
/* 1 when the volume may be analysed but must not be changed (damage found at mount, opened
 * read-only), with the reason copied zero-terminated into buffer (cut to bufferSize); 0 when moves
 * are allowed or nothing is mounted there. */
VORNEL_API int32_t VornelDrive_WriteRefusal(const char* volumeName, char* buffer, uint32_t bufferSize);
/* The first move that failed on this volume since mounting or since VornelDrive_ClearMoveFailure:
 * 0 none, 1 failed for a reason of the system (I/O error, read-only medium, no space, a volume that
 * refuses every change), 2 refused for a reason of the volume's layout (target in use, range
 * outside the file, ...). The reason (the system's error text where there is one) is copied
 * zero-terminated into buffer (cut to bufferSize). */
VORNEL_API int32_t VornelDrive_FirstMoveFailure(const char* volumeName, char* buffer, uint32_t bufferSize);
/* Forgets the volume's first move failure, so the next pass keeps its own. */
VORNEL_API void VornelDrive_ClearMoveFailure(const char* volumeName);
/* Files whose moves every later pass refuses: they are analysed, but left where they are. A pattern
 * is a path with '*' and '?' within names ('/' may stand for '\'): "X:\folder\*.iso" from that
 * volume's root, "*.iso" or "folder\name" at any depth; a folder's pattern holds back everything in
 * it. 1 added, 0 refused (a pattern naming nothing, ".." in it; VornelDrive_LastError says why). */
VORNEL_API int32_t VornelDrive_AddMoveExclusion(const char* pattern);
/* Forgets every exclusion and the counts below. */
VORNEL_API void VornelDrive_ClearMoveExclusions(void);
/* 1 when a move of the file at path ("X:\a\b") would be refused as excluded. */
VORNEL_API int32_t VornelDrive_IsMoveExcluded(const char* path);
/* Moves refused as excluded since the last VornelDrive_ClearMoveExclusions; *files (when not null)
 * gets the number of distinct files they were of. */
VORNEL_API uint32_t VornelDrive_ExcludedMoves(uint32_t* files);
/* When the last move asked on the calling thread (the pass's own, within a move report) was
 * refused as excluded: its file's path, with the length L returned and the text written only when
 * L < bufferSize; 0 when that move was not refused as excluded. */
VORNEL_API int32_t VornelDrive_LastExcludedMove(char* buffer, uint32_t bufferSize);

/* For a dry run: the volume mounted at volumeName ("E:") is replaced by a copy of its layout held in
 * memory (its files and folders, where their clusters lie, the clusters used by no file, what it
 * refuses); later passes there move the copy's clusters and never write the volume, which is
 * released unchanged. 1 done, 0 refused (nothing mounted there, a layout that cannot be read;
 * VornelDrive_LastError says why, and the volume stays mounted as it was). */
VORNEL_API int32_t VornelDrive_UseLayoutCopy(const char* volumeName);
/* Files whose every fragment (a run of clusters that follow each other on the volume) holds at least
 * `bytes` are left as they are: every later pass's moves of them are refused, decided once per file
 * on its layout at its first move. 0 switches the rule off; each call forgets the decisions and
 * the counts below. */
VORNEL_API void VornelDrive_SetFragmentSizeLimit(uint64_t bytes);
/* Moves refused by that rule since it was last set; *files (when not null) gets the number of
 * distinct files they were of. */
VORNEL_API uint32_t VornelDrive_SkippedMoves(uint32_t* files);
/* As VornelDrive_LastExcludedMove, for a move the size rule refused. */
VORNEL_API int32_t VornelDrive_LastSkippedMove(char* buffer, uint32_t bufferSize);

/* The Windows calls the programs need for volumes, answered by the drive table. */
typedef struct VornelFindDataA {
  uint32_t dwFileAttributes;
  uint32_t nFileSizeHigh;
  uint32_t nFileSizeLow;
  /* The entry's name, zero-terminated, of any length. Points into the find handle's storage:
   * valid until the next VornelDrive_FindNextFileA or VornelDrive_FindClose on that handle. */
  const char* cFileName;
} VornelFindDataA;

/* Root strings "C:\" each followed by a zero, then one more zero; returns the length needed
 * without the final zero (a result larger than bufferLength means nothing was written). */
VORNEL_API uint32_t VornelDrive_GetLogicalDriveStringsA(uint32_t bufferLength, char* buffer);
/* 1 no such root, 2 removable (block device), 3 fixed (image file). */
VORNEL_API uint32_t VornelDrive_GetDriveTypeA(const char* rootPath);
VORNEL_API int32_t VornelDrive_GetVolumeInformationA(const char* rootPath, char* volumeNameBuffer,
                                                     uint32_t volumeNameSize, uint32_t* serialNumber,
                                                     uint32_t* maximumComponentLength, uint32_t* fileSystemFlags,
                                                     char* fileSystemNameBuffer, uint32_t fileSystemNameSize);
VORNEL_API int32_t VornelDrive_GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesAvailable,
                                                   uint64_t* totalBytes, uint64_t* totalFreeBytes);
/* 0xFFFFFFFF when the path does not exist. */
VORNEL_API uint32_t VornelDrive_GetFileAttributesA(const char* path);
/* NULL when nothing matches. */
VORNEL_API void* VornelDrive_FindFirstFileA(const char* pattern, VornelFindDataA* data);
VORNEL_API int32_t VornelDrive_FindNextFileA(void* find, VornelFindDataA* data);
VORNEL_API int32_t VornelDrive_FindClose(void* find);

#ifdef __cplusplus
}
#endif

#endif /* VORNEL_H */
