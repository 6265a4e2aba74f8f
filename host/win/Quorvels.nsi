; The Quorvels installer: the .scr into the system folder, chosen as the
; screen saver, with an uninstaller that takes both back. /S is silent.
; makensis -DVERSION=… -DSCR=Quorvels.scr -DLICENCE=LICENSE -DOUT=setup.exe
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvels"
!define DESKTOP "Control Panel\Desktop"

Name "Quorvels ${VERSION}"
Caption "Quorvels ${VERSION} Setup"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Quorvels"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Quorvels"
VIAddVersionKey "FileDescription" "Quorvels screen saver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Quorvels developers, MIT licence"

LicenseData "${LICENCE}"
Page license
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quorvels"
  SetOutPath "$SYSDIR"
  File "/oname=Quorvels.scr" "${SCR}"

  ; The saver chosen before, given back on uninstall (unless it was this one).
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  StrCmp $0 "$SYSDIR\Quorvels.scr" chosen
  ReadRegStr $1 HKCU "${DESKTOP}" "ScreenSaveActive"
  WriteRegStr HKLM "${KEY}" "PreviousSaver" "$0"
  WriteRegStr HKLM "${KEY}" "PreviousActive" "$1"
chosen:
  WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" "$SYSDIR\Quorvels.scr"
  WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" "1"
  ; SPI_SETSCREENSAVEACTIVE, saved and announced.
  System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 3)'

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${KEY}" "DisplayName" "Quorvels screen saver"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "The Quorvels developers"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$SYSDIR\Quorvels.scr"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SYSDIR\Quorvels.scr"
  ; Only when this saver is still the one chosen: the user may have moved on.
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  StrCmp $0 "$SYSDIR\Quorvels.scr" 0 settled
  ReadRegStr $1 HKLM "${KEY}" "PreviousSaver"
  ReadRegStr $2 HKLM "${KEY}" "PreviousActive"
  StrCmp $1 "" removed
  IfFileExists "$1" 0 removed
  WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" "$1"
  WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" "$2"
  Goto settled
removed:
  ; Announced first: the call also writes ScreenSaveActive.
  System::Call 'user32::SystemParametersInfoW(i 17, i 0, p 0, i 3)'
  DeleteRegValue HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  DeleteRegValue HKCU "${DESKTOP}" "ScreenSaveActive"
settled:
  DeleteRegKey HKLM "${KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
