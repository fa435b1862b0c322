; The installer for 64-bit Windows. scripts/windows-package.sh stages the files and writes the two lists:
;   makensis -NOCD -DVERSION=<x.y.z> -DOUTFILE=<setup.exe> -DINSTALL_FILES=<list> -DUNINSTALL_FILES=<list> marlobe.nsi
; Silent use: setup.exe /S [/D=<folder>] (the folder last and unquoted), uninstall.exe /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Marlobe"

Name "Marlobe ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Marlobe"
; A new version goes where the last one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Marlobe"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Marlobe installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Marlobe developers"

; The folder page lets a user pick a folder of their own, where the program may write its settings.
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Marlobe"
  !include "${INSTALL_FILES}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The entry shows the program's icon, named in the link as DisplayIcon names it for the uninstall entry.
  CreateShortcut "$SMPROGRAMS\Marlobe.lnk" "$INSTDIR\Dravolt.exe" "" "$INSTDIR\Dravolt.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Marlobe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Marlobe developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Dravolt.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Only what the installer put there goes. The program's settings (marlobe.ini) and the Wget the user put
; beside it (wget.exe, wget.ini) stay, and with them the folder; without them the folder goes too.
Section "Uninstall"
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Marlobe.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
