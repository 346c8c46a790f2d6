//{{NO_DEPENDENCIES}}
// Resource ids of ttfrefit: its main dialog, the About box, the folder picker, the system-menu
// string, the icon and the controls, shared by ttfrefit.rc and the program's sources.
// clang-format off
//
#ifndef TTFREFIT_TTFREFIT_RESOURCE_H_
#define TTFREFIT_TTFREFIT_RESOURCE_H_

// The About item appended to the system menu (a system command: the low four bits stay free).
#define IDM_ABOUTBOX                    0x0010

#define IDD_ABOUTBOX                    100
#define IDS_ABOUTBOX                    101
#define IDD_TTFREFIT_DIALOG             102
#define IDR_MAINFRAME                   128
#define IDD_FOLDER_DIALOG               132

// Main dialog (102)
#define IDC_CHOOSE_FOLDER               1000
#define IDC_FONT_LIST                   1002
#define IDC_PROGRESS                    1003
#define IDC_STATUS                      1004
#define IDC_MODE_INSTALLED              1005
#define IDC_MODE_FOLDER                 1006
#define IDC_FOLDER                      1008

// Folder picker (132); its ids repeat some of the main dialog's, as the templates give them.
#define IDC_FOLDER_TREE                 1003
#define IDC_PICK_CANCEL                 1005
#define IDC_PICK_OK                     1006
#define IDC_PATH_LABEL                  1007
#define IDC_DRIVE_COMBO                 1009

// Next default values for new objects
//
#ifdef APSTUDIO_INVOKED
#ifndef APSTUDIO_READONLY_SYMBOLS
#define _APS_NEXT_RESOURCE_VALUE        133
#define _APS_NEXT_COMMAND_VALUE         32771
#define _APS_NEXT_CONTROL_VALUE         1010
#define _APS_NEXT_SYMED_VALUE           102
#endif
#endif

#endif  // TTFREFIT_TTFREFIT_RESOURCE_H_
