; Quellan's Windows installer, for one user, needing no administrator
; rights: the programs go to the user's local programs folder, the shortcut
; to the user's Start menu, the uninstall entry to the user's registry hive.
; scripts/package windows builds it with Debian's makensis:
;   makensis -DVERSION=0.1.0 -DLAUNCHER_EXE=... -DUPDATE_EXE=... \
;     -DICON_FILE=packaging/icons/quellan.ico -DOUT_FILE=... quellan.nsi
; The uninstaller removes what this installer put there, by name, and the
; player's data (the launcher's per-user data folder) only when asked:
;   uninstall.exe                 asks, No by default
;   uninstall.exe /S              keeps the data
;   uninstall.exe /S /REMOVEDATA  removes it
; -DUNSIGNED_DEVELOPER_BUILD marks an installer of programs built without the
; studio's release keys: its name in the uninstall entry and its pages say so.

Unicode true
Target amd64-unicode  ; Debian's stubs; a 64-bit Windows runs it natively

!ifndef VERSION | LAUNCHER_EXE | UPDATE_EXE | ICON_FILE | OUT_FILE
  !error "define VERSION, LAUNCHER_EXE, UPDATE_EXE, ICON_FILE and OUT_FILE (see the top of quellan.nsi)"
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PUBLISHER "Velmont"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\com.velmont.quellan"
!define SHORTCUT "$SMPROGRAMS\Quellan.lnk"
!define LAUNCHER "quellan-launcher.exe"
; What the launcher leaves beside itself when it replaces its own .exe: the
; old one, renamed LAUNCHER.old-<16 lowercase hex digits> (install/replace_exe).
!define SET_ASIDE_MARK "${LAUNCHER}.old-"
!define SET_ASIDE_DIGITS 16
; The launcher's per-user data folder and its parents, below $LOCALAPPDATA
; (install/data_dir).
!define VENDOR_DIR "velmont"
!define APP_DIR "${VENDOR_DIR}\quellan"
!define DATA_DIR "${APP_DIR}\data"
!ifdef UNSIGNED_DEVELOPER_BUILD
  !define DISPLAY_NAME "Quellan (unsigned developer build)"
  !define UNSIGNED_NOTE "Unsigned developer build: built without the studio's release keys, this launcher takes the default site's manifests unsigned and replaces itself from them."
!else
  !define DISPLAY_NAME "Quellan"
!endif

; Every file the installer writes into $INSTDIR, for the uninstaller and the
; size the uninstall entry shows.
!macro ForEachInstalledFile DO
  !insertmacro ${DO} "${LAUNCHER}"
  !insertmacro ${DO} "quellan-update.exe"
  !insertmacro ${DO} "quellan.ico"
  !insertmacro ${DO} "uninstall.exe"
!macroend

Name "Quellan"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Quellan"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${DISPLAY_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "Quellan"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey LegalCopyright "${PUBLISHER}"
VIAddVersionKey FileDescription "Quellan installer"
VIAddVersionKey FileVersion "${VERSION}"
!ifdef UNSIGNED_NOTE
  VIAddVersionKey Comments "${UNSIGNED_NOTE}"
!endif

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${LAUNCHER}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

;--------------------------------------------------------------------------
; Install

Var installedBytes

!macro AddInstalledSize NAME
  FileOpen $0 "$INSTDIR\${NAME}" r
  FileSeek $0 0 END $1
  FileClose $0
  IntOp $installedBytes $installedBytes + $1
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Section "Quellan"
  SetOutPath "$INSTDIR"
  File "/oname=${LAUNCHER}" "${LAUNCHER_EXE}"
  File "/oname=quellan-update.exe" "${UPDATE_EXE}"
  File "/oname=quellan.ico" "${ICON_FILE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\${LAUNCHER}" "" "$INSTDIR\quellan.ico" 0

  StrCpy $installedBytes 0
  !insertmacro ForEachInstalledFile AddInstalledSize
  IntOp $0 $installedBytes + 1023
  IntOp $0 $0 / 1024  ; KiB, rounded up
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${DISPLAY_NAME}"
  !ifdef UNSIGNED_NOTE
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${UNSIGNED_NOTE}"
  !endif
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quellan.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

;--------------------------------------------------------------------------
; Uninstall

Var removeData  ; 1: remove the data folder too

Function un.onInit
  SetShellVarContext current
  StrCpy $removeData 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == ""
    StrCpy $removeData 1
  ${EndIf}
FunctionEnd

!macro DeleteInstalledFile NAME
  Delete "$INSTDIR\${NAME}"
!macroend

; Pops a file name; pushes 1 when it is one the launcher sets aside
; (SET_ASIDE_MARK then SET_ASIDE_DIGITS lowercase hex digits), else 0.
Function un.IsSetAsideName
  Exch $0  ; the name
  Push $1  ; length of the mark
  Push $2  ; position
  Push $3  ; the character there
  StrLen $1 "${SET_ASIDE_MARK}"
  StrLen $2 $0
  IntOp $3 $1 + ${SET_ASIDE_DIGITS}
  ${If} $2 != $3
    StrCpy $0 0
  ${Else}
    StrCpy $3 $0 $1
    ${If} $3 S!= "${SET_ASIDE_MARK}"
      StrCpy $0 0
    ${Else}
      StrCpy $2 $1
      ${Do}
        StrCpy $3 $0 1 $2
        ${If} $3 == ""
          StrCpy $0 1  ; every digit checked
          ${Break}
        ${EndIf}
        Push $3
        Call un.IsLowerHexDigit
        Pop $3
        ${If} $3 == 0
          StrCpy $0 0
          ${Break}
        ${EndIf}
        IntOp $2 $2 + 1
      ${Loop}
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pops one character; pushes 1 when it is 0-9 or a-f (not A-F), else 0.
Function un.IsLowerHexDigit
  Exch $0
  Push $1
  Push $2
  StrCpy $1 0
  ${Do}
    StrCpy $2 "0123456789abcdef" 1 $1
    ${If} $2 == ""
      StrCpy $0 0
      ${Break}
    ${ElseIf} $2 S== $0
      StrCpy $0 1
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function un.RemoveSetAside
  Push $0
  Push $1
  Push $2
  FindFirst $0 $1 "$INSTDIR\${SET_ASIDE_MARK}*"
  ${DoWhile} $1 != ""
    Push $1
    Call un.IsSetAsideName
    Pop $2
    ${If} $2 == 1
      Delete "$INSTDIR\$1"
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Pops a path; pushes the path Windows resolves it to (GetFinalPathNameByHandle,
; every link followed), or "" when it cannot be opened or the answer does not fit.
Function un.FinalPath
  Exch $0  ; the path, then the answer
  Push $1  ; handle
  Push $2  ; final path
  Push $3  ; its length
  ; FILE_READ_ATTRIBUTES, any sharing, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS (folders too)
  System::Call 'kernel32::CreateFileW(w r0, i 0x80, i 7, p 0, i 3, i 0x02000000, p 0) p .r1'
  StrCpy $0 ""
  ${If} $1 != -1
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r2, i ${NSIS_MAX_STRLEN}, i 0) i .r3'
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $3 > 0
    ${AndIf} $3 < ${NSIS_MAX_STRLEN}
      StrCpy $0 $2
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Removes a folder of the data and everything in it, never through a link.
; Push the folder's path, then its final path (un.FinalPath's answer).
; An entry is removed only when its own final path is the folder's final path
; and its name: a junction, a symbolic link or a mount point resolves
; elsewhere, so it is kept, and so is every folder above it. Asking
; whether an entry is a reparse point would not do: Wine marks only links to
; folders so, and its RemoveDirectory, DeleteFile and even delete-on-close
; with FILE_FLAG_OPEN_REPARSE_POINT act on the link's target, not on the link.
; NSIS's own RMDir /r is not used: its documentation says nothing of links,
; and under Wine it empties the folder a link inside points to.
Function un.RemoveDataFolder
  Exch $R1  ; final path
  Exch
  Exch $R0  ; path
  Push $R2  ; find handle
  Push $R3  ; entry name
  Push $R4  ; its final path
  Push $R5  ; its attributes
  FindFirst $R2 $R3 "$R0\*"
  ${DoWhile} $R3 != ""
    ${If} $R3 != "."
    ${AndIf} $R3 != ".."
      Push "$R0\$R3"
      Call un.FinalPath
      Pop $R4
      ${If} $R4 != "$R1\$R3"  ; compared as Windows compares names, ignoring case
        DetailPrint "Kept $R0\$R3: it leads outside the data folder"
      ${Else}
        System::Call 'kernel32::GetFileAttributesW(w "$R0\$R3") i .R5'
        IntOp $R5 $R5 & 0x10  ; FILE_ATTRIBUTE_DIRECTORY
        ${If} $R5 != 0
          Push "$R0\$R3"
          Push $R4
          Call un.RemoveDataFolder
        ${Else}
          Delete "$R0\$R3"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    FindNext $R2 $R3
  ${Loop}
  FindClose $R2
  RMDir "$R0"  ; only when empty
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R0
  Pop $R1
FunctionEnd

; Pops the final path a folder must have, then its path; pushes 1 when the
; path resolves to exactly that (the folder is there and is no link), else 0.
Function un.IsFolderItself
  Exch $1  ; the final path it must have
  Exch
  Exch $0  ; the path, then the answer
  Push $2
  Push $0
  Call un.FinalPath
  Pop $2
  ${If} $2 == ""
    StrCpy $0 0  ; not there
  ${ElseIf} $2 != $1
    DetailPrint "Kept $0: it leads to $2"
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $2
  Exch  ; the saved $0 above the saved $1
  Pop $1
  Exch $0
FunctionEnd

; Removes the data folder, $LOCALAPPDATA\velmont\quellan\data, then
; velmont\quellan and velmont when that leaves them empty. Each of the three
; is touched only when it is the folder its path names, not a link to
; another one (removing a link's name under Wine removes its target).
Function un.RemoveData
  Push $0  ; $LOCALAPPDATA's final path
  Push $1
  Push "$LOCALAPPDATA"
  Call un.FinalPath
  Pop $0
  Push "$LOCALAPPDATA\${VENDOR_DIR}"
  Push "$0\${VENDOR_DIR}"
  Call un.IsFolderItself
  Pop $1
  ${If} $1 == 1
    Push "$LOCALAPPDATA\${APP_DIR}"
    Push "$0\${APP_DIR}"
    Call un.IsFolderItself
    Pop $1
    ${If} $1 == 1
      Push "$LOCALAPPDATA\${DATA_DIR}"
      Push "$0\${DATA_DIR}"
      Call un.IsFolderItself
      Pop $1
      ${If} $1 == 1
        Push "$LOCALAPPDATA\${DATA_DIR}"
        Push "$0\${DATA_DIR}"
        Call un.RemoveDataFolder
      ${EndIf}
      RMDir "$LOCALAPPDATA\${APP_DIR}"  ; only when empty
    ${EndIf}
    RMDir "$LOCALAPPDATA\${VENDOR_DIR}"
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

Section "Uninstall"
  !insertmacro ForEachInstalledFile DeleteInstalledFile
  Call un.RemoveSetAside
  ; The shortcut and the uninstall entry belong to the last install; leave
  ; them when that one is in another folder.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    Delete "${SHORTCUT}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
  RMDir "$INSTDIR"  ; only when empty: the folder may hold the user's own files

  ${If} $removeData == 0
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Also remove your Quellan data (the game and the launcher's settings)?$\n$\n$LOCALAPPDATA\${DATA_DIR}" \
      /SD IDNO IDNO keepData
    StrCpy $removeData 1
  keepData:
  ${EndIf}
  ${If} $removeData == 1
    Call un.RemoveData
  ${EndIf}
SectionEnd
