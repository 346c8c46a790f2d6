//{{NO_DEPENDENCIES}}
// Ids of name.rc: dialog templates, string, icon and controls of the file-list upgrade program.
// clang-format off
//
#ifndef TTFREFIT_NAME_RESOURCE_H_
#define TTFREFIT_NAME_RESOURCE_H_

#define IDM_ABOUTBOX                    0x0010
#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_NAME_DIALOG                 102
#define IDR_MAINFRAME                   128
#define IDC_BROWSE                      1000
#define IDC_FILE_LIST                   1002
#define IDC_PROGRESS                    1003

// Next default values for new objects
//
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE        129
#define _APS_NEXT_COMMAND_VALUE         32771
#define _APS_NEXT_CONTROL_VALUE         1004
#define _APS_NEXT_SYMED_VALUE           101
#endif
#endif

#endif  // TTFREFIT_NAME_RESOURCE_H_
