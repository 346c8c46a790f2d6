#include "name/pick_dlg.h"

#include "afx_program.h"
#include "name/about_dlg.h"

namespace {

// The engine's opener for the program's paths: the system's, with the host path it opened, or
// the engine's own where the system has none.
refit::engine::FileOpener ProgramEngineOpener() {
  if (refit::afx::ProgramFileOpener() == nullptr) return nullptr;
  return [](const char* path, const char* mode) {
    refit::engine::OpenedFile opened;
    opened.stream = refit::afx::ProgramFileOpener()(path, mode, opened.path);
    return opened;
  };
}

constexpr char kCaption[] = "雁丘升级程序";
constexpr char kDoneText[] = "升级完毕，现在您可以在WIN2003上使用雁丘字库了！";
constexpr char kFileFilter[] = "TrueType Files (*.ttf)|*.ttf;||";

// A brand font the Repack behaviour leaves alone may need nothing at all: a font ttfrefit
// repaired keeps its strings where they were (shared or after a gap) with the storage start
// right after the records and every checksum right. Where the storage does start there, a
// check in ttfrefit's behaviour, which writes nothing, tells whether anything would change;
// a font that needs nothing is not left alone.
bool AlreadyRight(const CString& strPath, const refit::engine::RepairOutcome& outcome) {
  if (!outcome.ok || outcome.bytes_changed || outcome.name_delta != 0 ||
      refit::failure_texts::NotUpgradedReason(outcome).empty()) {
    return false;
  }
  refit::engine::RebaseEngine check;
  check.SetFileOpener(ProgramEngineOpener());
  const refit::engine::RepairOutcome checked = check.CheckFont(strPath.str());
  return checked.ok && !checked.bytes_changed &&
         checked.name_action == refit::engine::NameAction::kAlreadyStandard;
}

}  // namespace

CPickDlg::CPickDlg(CWnd* pParent) : CDialog(CPickDlg::IDD, pParent) {
  m_engine.SetFileOpener(ProgramEngineOpener());
  m_engine.SetConsole(refit::engine::WriteToStandardOutput);
  m_engine.SetDurable(refit::afx::ProgramRepairsDurable());
  m_hAppIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CPickDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_FILE_LIST, m_fileList);
}

BEGIN_MESSAGE_MAP(CPickDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

BOOL CPickDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item goes at the end of the system menu. Its id has the low four bits clear and
  // lies below the system's own commands, as the system requires.
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  if (pSysMenu != nullptr) {
    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (!strAboutMenu.IsEmpty()) {
      pSysMenu->AppendMenu(MF_SEPARATOR);
      pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }
  }

  SetIcon(m_hAppIcon, TRUE);
  SetIcon(m_hAppIcon, FALSE);
  return TRUE;
}

void CPickDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

// While minimised the dialog draws its icon centred in its client area.
void CPickDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hAppIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CPickDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hAppIcon);
}

void CPickDlg::OnBrowse() {
  CFileDialog dlg(TRUE, nullptr, nullptr,
                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_LONGNAMES,
                  kFileFilter);
  if (dlg.DoModal() == IDOK) {
    POSITION pos = dlg.GetStartPosition();
    while (pos != nullptr) m_fileList.AddString(dlg.GetNextPathName(pos));
  }
  if (m_fileList.GetCount() > 0) m_btnOK.EnableWindow(TRUE);
}

refit::engine::RepairOutcome CPickDlg::RepairFont(CString strPath) {
  return m_engine.RepairFont(strPath.str());
}

void CPickDlg::OnOK() {
  m_progress.ShowWindow(SW_SHOWNORMAL);
  const int nCount = m_fileList.GetCount();
  m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(nCount)));

  // Every entry is repaired once, from the top of the list down. A file that cannot be opened
  // or repaired, and a brand font the engine leaves alone, stay as they were and are named in a
  // warning before the completion box.
  refit::failure_texts::NotUpgradedList notUpgraded;
  for (int i = 0; i < m_fileList.GetCount();) {
    CString strPath;
    m_fileList.GetText(i, strPath);
    const refit::engine::RepairOutcome outcome = RepairFont(strPath);
    if (!AlreadyRight(strPath, outcome)) notUpgraded.Add(strPath.str(), outcome);
    ++i;
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(i), 0);
  }

  if (!notUpgraded.empty()) {
    ::MessageBoxA(nullptr, notUpgraded.Text().c_str(), kCaption, MB_ICONWARNING);
  }
  ::MessageBoxA(nullptr, kDoneText, kCaption, MB_ICONINFORMATION);

  CDialog::OnOK();
}
