# The floors of the house and what each may include: the one table the layering check reads
# (tests/build_checks/Layering.cmake). Paths are relative to the repository; one ending in / is a
# folder and everything under it, any other a single file.
#
#   vornel_floor(NAME HOLDS paths... [USES floors...])
#       A file belongs to the floor whose HOLDS path matches it most closely (platform/ntfs/x.h is
#       the ntfs floor's, not the drive table's). It may include files of its own floor and of the
#       floors it USES, nothing else. A row whose folder does not exist yet matches nothing.
#   vornel_layering_exception(FROM path TO path WHY text)
#       One include the rule does not allow but today's code needs, with the reason. Each one is a
#       debt: delete the row as soon as the code no longer needs it (the check then keeps it so).

# The include paths the targets use (their target_include_directories), each relative to the
# repository: an include is looked for beside its file first, then in these, in this order.
set(VORNEL_INCLUDE_ROOTS . app engine/interface)

# ---- The engine: the library's logic, below everything -----------------------------------------
# The C interface the programs see, and nothing else of the library.
vornel_floor(c-interface HOLDS engine/interface/Vornel.h engine/interface/VornelProtocol.h)
# The volume interface the backends implement (VolumeOps.h, IoctlLayouts.h) and the engine's
# volume model beside it.
vornel_floor(engine-volume HOLDS engine/volume/ USES engine c-interface)
vornel_floor(engine HOLDS engine/ USES engine-volume c-interface)

# ---- The platform: the engine's volume interface implemented, from the bytes up -----------------
# What every image backend needs to reach bytes: block device, device files, host locks, write
# watch, the image's disk shape.
vornel_floor(device HOLDS platform/device/ USES engine-volume)
# How paths are read and names compared, alike for every backend.
vornel_floor(names
             HOLDS platform/VolumePath.h platform/VolumePath.cpp platform/VolumeNames.h platform/VolumeNames.cpp
                   platform/CaseTable.h platform/CaseTable.cpp platform/DefaultCaseRuns.cpp
             USES engine-volume)
# MountedVolume and the answers every backend gives alike.
vornel_floor(backend HOLDS platform/backend/ USES device names engine-volume)
# The backends stand side by side on the floors above: none includes another, nor the drive table.
vornel_floor(fatimage HOLDS platform/fatimage/ USES device backend names engine-volume)
vornel_floor(exfat HOLDS platform/exfat/ USES device backend names engine-volume)
vornel_floor(ntfs HOLDS platform/ntfs/ USES device backend names engine-volume)
vornel_floor(memory HOLDS platform/memory/ USES device backend names engine-volume)
vornel_floor(guarded HOLDS platform/guarded/ USES device backend names engine-volume)
vornel_floor(windows HOLDS platform/windows/ USES device backend names engine-volume)
vornel_floor(posix HOLDS platform/posix/ USES device backend names engine-volume)
# The drive table (the rest of platform/): letters, routing, mounting, the VornelDrive_* exports.
vornel_floor(drive-table HOLDS platform/
             USES device backend names fatimage exfat ntfs memory guarded windows posix engine-volume c-interface)

# ---- The programs' side: only the C interface of the library -----------------------------------
vornel_floor(common HOLDS common/ USES c-interface)
vornel_floor(tools HOLDS tools/ USES common c-interface)
vornel_floor(app HOLDS app/ USES common c-interface)

# ---- Beside the floors: they measure and test any of them ----------------------------------------
set(every_floor c-interface engine-volume engine device names backend fatimage exfat ntfs memory guarded windows posix
                drive-table common tools app)
vornel_floor(bench HOLDS bench/ USES ${every_floor})
vornel_floor(tests HOLDS tests/ USES ${every_floor} bench)

# ---- Exceptions today's code needs -------------------------------------------------------------
# The drive table's exports run under the engine's guard, as every export of the library does.
vornel_layering_exception(FROM platform/DriveExports.cpp TO engine/interface/ExportGuard.h
                          WHY "the VornelDrive_* exports run under the engine's exception guard")

# The system's own halves of the drive table's portable headers (chosen by CMake per system), and
# the Windows library's entry point, which sets the drive table up.
vornel_layering_exception(FROM platform/posix/ TO platform/SystemClock.h
                          WHY "implements the drive table's clock for POSIX systems")
vornel_layering_exception(FROM platform/posix/ TO platform/SystemVolumes.h
                          WHY "implements the drive table's system volumes for POSIX systems")
vornel_layering_exception(FROM platform/windows/ TO platform/SystemClock.h
                          WHY "implements the drive table's clock for Windows")
vornel_layering_exception(FROM platform/windows/SystemVolumes.cpp TO platform/SystemVolumes.h
                          WHY "implements the drive table's system volumes for Windows")
vornel_layering_exception(FROM platform/windows/SystemVolumes.cpp TO platform/guarded/GuardedVolume.h
                          WHY "Windows' own volumes are mounted behind the guarded checks")
vornel_layering_exception(FROM platform/windows/LibraryMain.cpp TO platform/DriveTable.h
                          WHY "the DLL's entry point sets the drive table up")
