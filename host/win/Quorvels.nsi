; The Quorvels installer: the .scr into the system folder, chosen as the
; screen saver, with an uninstaller that takes both back. /S is silent.
; makensis -DVERSION=… -DSCR=Quorvels.scr -DLICENCE=LICENSE "-DCOPYRIGHT=…" -DOUT=setup.exe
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
VIAddVersionKey "CompanyName" "The Quorvels developers"
VIAddVersionKey "FileDescription" "Quorvels screen saver setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

LicenseData "${LICENCE}"
Page license
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Quorvels"
  SetOutPath "$SYSDIR"
  File "/oname=Quorvels.scr" "${SCR}"

  ; What was chosen before, given back on uninstall (unless it was this
  ; one): each value as it was, and a value that was not there is recorded
  ; by its absence.
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  StrCmp $0 "$SYSDIR\Quorvels.scr" chosen
  DeleteRegValue HKLM "${KEY}" "PreviousSaver"
  DeleteRegValue HKLM "${KEY}" "PreviousActive"
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  IfErrors no_saver
  WriteRegStr HKLM "${KEY}" "PreviousSaver" "$0"
no_saver:
  ClearErrors
  ReadRegStr $1 HKCU "${DESKTOP}" "ScreenSaveActive"
  IfErrors chosen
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
  ; Apps & features shows it, in KiB.
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SYSDIR\Quorvels.scr"
  ; Only when this saver is still the one chosen: the user may have moved on.
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  StrCmp $0 "$SYSDIR\Quorvels.scr" 0 settled
  ; The flag first: announcing it also writes ScreenSaveActive.
  StrCpy $3 0
  ClearErrors
  ReadRegStr $2 HKLM "${KEY}" "PreviousActive"
  IfErrors announce
  StrCmp $2 "1" 0 announce
  StrCpy $3 1
announce:
  System::Call 'user32::SystemParametersInfoW(i 17, i $3, p 0, i 3)'
  ClearErrors
  ReadRegStr $2 HKLM "${KEY}" "PreviousActive"
  IfErrors 0 active_back
  DeleteRegValue HKCU "${DESKTOP}" "ScreenSaveActive"
  Goto saver
active_back:
  WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" "$2"
saver:
  ; A saver since removed is not chosen again.
  ClearErrors
  ReadRegStr $1 HKLM "${KEY}" "PreviousSaver"
  IfErrors saver_gone
  StrCmp $1 "" saver_back
  IfFileExists "$1" saver_back saver_gone
saver_back:
  WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" "$1"
  Goto settled
saver_gone:
  DeleteRegValue HKCU "${DESKTOP}" "SCRNSAVE.EXE"
settled:
  DeleteRegKey HKLM "${KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
