; The Windows installer of vornel.exe and Vornel.dll (makensis, from cmake/WindowsPackages.cmake).
; Installs for every user into Program Files, adds a Start-menu entry that opens a console in the
; program's folder, and registers its uninstaller with Windows' list of programs. The installed
; programs keep their files in %LOCALAPPDATA%\Vornel (no portable mark is installed).
;
; Defined by the build: VERSION, SOURCE (the folder of the files), OUTFILE, TARGET (amd64-unicode for
; the 64-bit programs: a 64-bit installer, which also runs where Wine has no 32-bit part).
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vornel"

Name "Vornel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vornel"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Vornel"
  SetOutPath "$INSTDIR"
  File "${SOURCE}/vornel.exe"
  File "${SOURCE}/Vornel.dll"
  File "${SOURCE}/README.txt"
  File "${SOURCE}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Vornel"
  CreateShortcut "$SMPROGRAMS\Vornel\Vornel command prompt.lnk" "$SYSDIR\cmd.exe" \
      '/K "cd /d "$INSTDIR" && vornel.exe --help"' "$INSTDIR\vornel.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vornel ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Vornel developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: the user's history and drives folder in %LOCALAPPDATA% are
; their data and stay.
Section "Uninstall"
  Delete "$INSTDIR\vornel.exe"
  Delete "$INSTDIR\Vornel.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$SMPROGRAMS\Vornel\Vornel command prompt.lnk"
  RMDir "$SMPROGRAMS\Vornel"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
