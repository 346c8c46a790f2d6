// Resource ids of the layer's demo dialog program.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDS_DONE 102
#define IDR_MAINFRAME 128
#define IDD_DEMO_DIALOG 200
#define IDD_DETAILS 201
// OnSysCommand masks the id with 0xFFF0 before comparing, so this value must keep its low four
// bits clear.
#define IDM_ABOUTBOX 0x0010

#define IDC_RUN 1000
#define IDC_DETAILS 1001
#define IDC_ASK 1002
#define IDC_ADD 1003
#define IDC_STATUS 1004
#define IDC_FILES 1005
#define IDC_PROGRESS 1006
#define IDC_SHOW_PROGRESS 1010
#define IDC_MODE_ONE 1020
#define IDC_MODE_TWO 1021
#define IDC_NAME 2010
#define IDC_BOLD 2011
