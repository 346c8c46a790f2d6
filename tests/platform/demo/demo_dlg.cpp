#include "demo_dlg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "about_dlg.h"
#include "details_dlg.h"
#include "resource.h"

CDemoDlg::CDemoDlg(CWnd* pParent) : CDialog(IDD_DEMO_DIALOG, pParent) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CDemoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STATUS, m_status);
  DDX_Control(pDX, IDC_FILES, m_files);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_RUN, m_run);
}

BEGIN_MESSAGE_MAP(CDemoDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_ADD, OnAdd)
ON_BN_CLICKED(IDC_DETAILS, OnDetails)
ON_BN_CLICKED(IDC_ASK, OnAsk)
ON_BN_CLICKED(IDC_RUN, OnRun)
ON_BN_CLICKED(IDC_SHOW_PROGRESS, OnShowProgress)
ON_LBN_SELCHANGE(IDC_FILES, OnSelChangeFiles)
END_MESSAGE_MAP()

BOOL CDemoDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  CheckRadioButton(IDC_MODE_ONE, IDC_MODE_TWO, IDC_MODE_ONE);
  CheckDlgButton(IDC_SHOW_PROGRESS, BST_CHECKED);
  return TRUE;
}

void CDemoDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

// Minimised, the dialog draws its icon centred in the client area.
void CDemoDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CDemoDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hIcon);
}

// Adds five names out of order; the sorted list shows them in its own order.
void CDemoDlg::OnAdd() {
  static const char* const kNames[] = {"乙.ttf", "b.ttf", "A.ttf", "_x.ttf", "10.ttf"};
  for (const char* name : kNames) m_files.AddString(name);
  CString text;
  text.Format("共 %d 项", m_files.GetCount());
  m_status.SetWindowText(text);
  if (m_files.GetCount() > 0) m_run.EnableWindow(TRUE);
}

void CDemoDlg::OnSelChangeFiles() {
  CString entry;
  m_files.GetText(m_files.GetCurSel(), entry);
  m_status.SetWindowText(CString("选中：") + entry);
}

// A nested dialog owned by this one.
void CDemoDlg::OnDetails() {
  CDetailsDlg dlg(this);
  dlg.m_strName = "宋体";
  if (dlg.DoModal() == IDOK) {
    CString text = CString("名称：") + dlg.m_strName;
    if (dlg.m_nBold) text += "（加粗）";
    m_status.SetWindowText(text);
  } else {
    m_status.SetWindowText("已取消");
  }
}

// A message box owned by the dialog, with the application's name as its caption.
void CDemoDlg::OnAsk() {
  const int answer = MessageBox("要继续吗？", nullptr, MB_YESNO | MB_ICONQUESTION);
  m_status.SetWindowText(answer == IDYES ? "回答：是" : "回答：否");
}

void CDemoDlg::OnShowProgress() {
  m_progress.ShowWindow(IsDlgButtonChecked(IDC_SHOW_PROGRESS) ? SW_SHOW : SW_HIDE);
}

// A run inside the button's handler: the status line and the progress bar advance with no
// input in between; the end is told in a message box without an owner.
void CDemoDlg::OnRun() {
  CWaitCursor wait;
  const int steps = GetCheckedRadioButton(IDC_MODE_ONE, IDC_MODE_TWO) == IDC_MODE_TWO ? 5 : 3;
  m_progress.SetRange(0, static_cast<short>(steps));
  m_progress.SetPos(0);
  // DEMO_STEP_MS makes each step take that long, so the bar can be watched advancing; each
  // step is also told on the console, which a windowed program's user never sees.
  const char* step_ms = std::getenv("DEMO_STEP_MS");
  const int pause_ms = step_ms != nullptr ? std::atoi(step_ms) : 0;
  for (int i = 1; i <= steps; ++i) {
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    CString text;
    text.Format("第 %d 步", i);
    m_status.SetWindowText(text);
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(i), 0);
    std::printf("step %d of %d\n", i, steps);
  }
  CString format;
  format.LoadString(IDS_DONE);
  CString done;
  done.Format(format, steps);
  ::MessageBoxA(nullptr, done, "演示程序", MB_ICONINFORMATION);
}
