; The Windows installer, made by makensis from tools/windows.sh (packaging/windows/package.py),
; which defines VERSION (the project's), FILES (an include file listing the folder's files in
; order: INSTALL_FILES to install them, UNINSTALL_FILES to delete them, and INSTALL_DATA and
; UNINSTALL_DATA for the data files alone in another folder), SIZE_KB, ICON (the program's
; icon) and OUTFILE.
;
; Installs for the player alone, without asking for an administrator: into the player's own
; programs folder, %LOCALAPPDATA%\Programs\Vexilor, with a Start menu shortcut that starts the
; game in the player's own folder for it, %APPDATA%\Vexilor (where its record is kept), and an
; entry in the installed programs list. /S installs silently. The uninstaller removes the
; program's files, the shortcut and the entry, and keeps the player's folder with the record.

; A 64-bit installer for the 64-bit program (Wine runs it without 32-bit Windows support).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The installed files take the times they have in the folder (fixed by package.py).
SetDateSave on

!define PRODUCT "Vexilor"
!define PUBLISHER "The Vexilor developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vexilor"
!define PLAYER_FOLDER "$APPDATA\Vexilor"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vexilor"
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Play Vexilor"
!define MUI_FINISHPAGE_RUN_FUNCTION Play
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

; The game started as the shortcut starts it: in the player's folder.
Function Play
  SetOutPath "${PLAYER_FOLDER}"
  Exec '"$INSTDIR\vexilor.exe"'
FunctionEnd

Section "Vexilor"
  SetShellVarContext current
  !insertmacro INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The player's folder holds the game's data files too, as the Linux launcher's folder holds
  ; links to them: the game opens them by bare name in its working folder. A shortcut's working
  ; folder is the output path when it is made.
  CreateDirectory "${PLAYER_FOLDER}"
  !insertmacro INSTALL_DATA "${PLAYER_FOLDER}"
  SetOutPath "${PLAYER_FOLDER}"
  CreateShortcut "$SMPROGRAMS\Vexilor.lnk" "$INSTDIR\vexilor.exe" "" "$INSTDIR\vexilor.exe" 0 \
    SW_SHOWNORMAL "" "Vexilor, an arcade shooter"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vexilor.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  ; Only empty folders go: a record kept beside the program (a player who started it there)
  ; stays, with its folder.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Vexilor.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The player's folder loses the data files, and is kept with the record.
  !insertmacro UNINSTALL_DATA "${PLAYER_FOLDER}"
  RMDir "${PLAYER_FOLDER}"
SectionEnd
