; The Windows installer of ttfrefit: installs the three programs, the README and the licence
; into Program Files, adds Start-menu shortcuts (with the programs' own icons) for the two
; dialog programs, and registers an uninstaller in Add/Remove Programs, which removes all of
; it. makensis is run by windows/package.cmake with VERSION, SOURCE (the folder holding the
; files to install) and OUTFILE defined.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define PRODUCT "ttfrefit"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "ttfrefit"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${SOURCE}\ttfrefit.exe"
  File "${SOURCE}\name.exe"
  File "${SOURCE}\fontrefit.exe"
  File "${SOURCE}\README.txt"
  File "${SOURCE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\ttfrefit.lnk" "$INSTDIR\ttfrefit.exe" "" \
    "$INSTDIR\ttfrefit.exe" 0
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\name.lnk" "$INSTDIR\name.exe" "" "$INSTDIR\name.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ttfrefit.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes only what the installer put there: a folder that still holds other files stays.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\ttfrefit.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\name.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$INSTDIR\ttfrefit.exe"
  Delete "$INSTDIR\name.exe"
  Delete "$INSTDIR\fontrefit.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
