; Windows installer of cardilo: cardilo.exe, cardilo.dll and acqlink.dll in the program files
; folder; the service is registered and started by the program itself (`install`, `start`), so its
; own rules for the service apply. An upgrade over an installed version stops the service, replaces
; the files and starts it again. /S installs and uninstalls silently.
;
; makensis -DVERSION=<x.y.z> -DFILES=<folder with the three files> -DOUTFILE=<setup.exe> cardilo.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "LogicLib.nsh"

!ifndef VERSION | FILES | OUTFILE
  !error "VERSION, FILES and OUTFILE must be defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\cardilo"
; The vendor's USB bridge library is not ours to ship; the driver library needs it beside it.
!define BRIDGE_NOTE "The USB bridge library SiUSBXp.dll of the device vendor is not part of this installer. Copy it into $INSTDIR (next to cardilo.exe) or into $SYSDIR, then restart the service: cardilo.exe restart"

Name "cardilo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\cardilo"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "cardilo"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "cardilo installer"
VIAddVersionKey "LegalCopyright" "the cardilo developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  ; An upgrade goes where the installed version is.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; Runs cardilo.exe with one command word in the program folder and shows what it printed.
!macro Cardilo WORD
  nsExec::ExecToLog '"$INSTDIR\cardilo.exe" ${WORD}'
  Pop $0
!macroend

Section "cardilo"
  SetOutPath "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\cardilo.exe"
    DetailPrint "Stopping the installed cardilo service"
    !insertmacro Cardilo "stop"
  ${EndIf}

  File "${FILES}\cardilo.exe"
  File "${FILES}\cardilo.dll"
  File "${FILES}\acqlink.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "cardilo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the cardilo developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\cardilo.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; On an upgrade the registration exists already and `install` leaves it as it is.
  !insertmacro Cardilo "install"
  !insertmacro Cardilo "start"

  ${IfNot} ${FileExists} "$INSTDIR\SiUSBXp.dll"
  ${AndIfNot} ${FileExists} "$SYSDIR\SiUSBXp.dll"
    DetailPrint "${BRIDGE_NOTE}"
    MessageBox MB_OK|MB_ICONINFORMATION "${BRIDGE_NOTE}" /SD IDOK
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Deletes a file, waiting up to 5 s for a process that is still ending to let go of it.
!macro DeleteWaiting FILE
  StrCpy $1 0
  ${Do}
    ClearErrors
    Delete "${FILE}"
    ${IfNot} ${Errors}
    ${OrIf} $1 >= 20
      ${Break}
    ${EndIf}
    Sleep 250
    IntOp $1 $1 + 1
  ${Loop}
!macroend

Section "Uninstall"
  ; `uninstall` stops the service, waits for it, and removes it with its event-log source.
  nsExec::ExecToLog '"$INSTDIR\cardilo.exe" uninstall'
  Pop $0
  !insertmacro DeleteWaiting "$INSTDIR\cardilo.exe"
  !insertmacro DeleteWaiting "$INSTDIR\cardilo.dll"
  !insertmacro DeleteWaiting "$INSTDIR\acqlink.dll"
  Delete "$INSTDIR\acqlink_0.log"
  Delete "$INSTDIR\uninstall.exe"
  ; The folder stays when the vendor's SiUSBXp.dll or other files of the administrator are in it.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
