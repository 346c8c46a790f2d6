#include "refit_dlg.h"

#include <cstring>
#include <vector>

#include "about_dlg.h"
#include "afx_program.h"
#include "folder_dlg.h"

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

// The texts below are compiled in the system's code page, as the dialogs show them.
constexpr char kResultCaption[] = "雁丘升级程序";
constexpr char kInstalledDone[] = "升级完毕，现在您可以在WIN2003或win2000+sp4上使用雁丘字库了！";
constexpr char kCountBefore[] = "共升级了";
constexpr char kCountAfter[] = "款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!";
constexpr char kNothingBefore[] = "在";
constexpr char kNothingAfter[] = "下没有找到需要升级的雁丘ttf文件，请选择正确目录升级!";
constexpr char kAddFontError[] = "AddFontResource error! ";

// Why a chosen folder could not be searched, as a second line under the nothing-found text;
// empty when it was searched (and simply holds no .ttf file).
CString FolderUnreadableReason(DWORD dwError) {
  switch (dwError) {
    case ERROR_SUCCESS:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_NO_MORE_FILES:
      return "";
    case ERROR_ACCESS_DENIED:
      return "\n无法读取这个文件夹：拒绝访问。";
    case ERROR_PATH_NOT_FOUND:
      return "\n无法读取这个文件夹：文件夹不存在。";
    case ERROR_NOT_READY:
      return "\n无法读取这个文件夹：驱动器没有准备好（里面没有磁盘）。";
    default: {
      CString strReason;
      strReason.Format("\n无法读取这个文件夹（错误 %lu）。", static_cast<unsigned long>(dwError));
      return strReason;
    }
  }
}

constexpr char kVersionUnreadable[] =
    "无法读取系统版本（GetVersionExA 失败），已安装的字库没有升级。";

// The brand word in the system's code page (GBK bytes D1 E3 C7 F0).
constexpr char kBrandWord[] = "雁丘";

constexpr char kFontsKey9x[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
constexpr char kFontsKeyNt[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

// Value names are read into a buffer that grows until the name fits. The registry allows value
// names of 16383 characters, at most four bytes each in the code page; past that the entry is
// not read but the walk goes on.
constexpr DWORD kFirstNameBuffer = 256;
constexpr DWORD kLargestNameBuffer = 16383 * 4 + 1;

enum class ReadResult { kRead, kSkip, kEnd };

// The name of value `dwIndex` of the key, whatever its length.
ReadResult ReadValueName(HKEY hKey, DWORD dwIndex, CString& strName) {
  for (DWORD dwBuffer = kFirstNameBuffer;; dwBuffer *= 2) {
    if (dwBuffer > kLargestNameBuffer) dwBuffer = kLargestNameBuffer;
    std::vector<char> name(dwBuffer);
    DWORD dwLength = dwBuffer;
    LSTATUS status =
        RegEnumValueA(hKey, dwIndex, name.data(), &dwLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) {
      strName = CString(name.data(), static_cast<int>(dwLength));
      return ReadResult::kRead;
    }
    if (status != ERROR_MORE_DATA) return ReadResult::kEnd;
    if (dwBuffer == kLargestNameBuffer) return ReadResult::kSkip;
  }
}

// The data of value `strName`, whatever their size, taken as a string up to the first NUL.
bool ReadValueString(HKEY hKey, const CString& strName, CString& strData) {
  DWORD dwSize = 0;
  if (RegQueryValueExA(hKey, strName, nullptr, nullptr, nullptr, &dwSize) != ERROR_SUCCESS) {
    return false;
  }
  for (;;) {
    // One more byte than the data, so the string ends within the buffer even when the data
    // carry no NUL of their own.
    std::vector<BYTE> data(static_cast<std::size_t>(dwSize) + 1, 0);
    DWORD dwRead = dwSize;
    LSTATUS status = RegQueryValueExA(hKey, strName, nullptr, nullptr, data.data(), &dwRead);
    if (status == ERROR_SUCCESS) {
      strData = reinterpret_cast<const char*>(data.data());
      return true;
    }
    // The value grew between the two calls: read it again at its new size.
    if (status != ERROR_MORE_DATA || dwRead <= dwSize) return false;
    dwSize = dwRead;
  }
}

// The Windows directory, without a trailing backslash.
CString WindowsDirectory() {
  std::vector<char> buffer(MAX_PATH);
  UINT uLength = GetWindowsDirectoryA(buffer.data(), MAX_PATH);
  if (uLength >= MAX_PATH) {
    buffer.assign(uLength, 0);
    uLength = GetWindowsDirectoryA(buffer.data(), uLength);
    if (uLength >= buffer.size()) uLength = 0;
  }
  return CString(buffer.data(), static_cast<int>(uLength));
}

}  // namespace

CRefitDlg::CRefitDlg(CWnd* pParent) : CDialog(CRefitDlg::IDD, pParent) {
  m_engine.SetFileOpener(ProgramEngineOpener());
  m_engine.SetConsole(refit::engine::WriteToStandardOutput);
  m_engine.SetDurable(refit::afx::ProgramRepairsDurable());
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CRefitDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FOLDER, m_labelFolder);
  DDX_Control(pDX, IDC_STATUS, m_labelStatus);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_FONT_LIST, m_listFonts);
}

// "确定" and "取消" go through CDialog's IDOK and IDCANCEL handling; "选择目录" (1000) runs the
// folder picker.
BEGIN_MESSAGE_MAP(CRefitDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_CHOOSE_FOLDER, OnChooseFolder)
END_MESSAGE_MAP()

BOOL CRefitDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  // The About item goes below a separator at the end of the system menu.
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

  // The installed-font mode is preset.
  CheckRadioButton(IDC_MODE_INSTALLED, IDC_MODE_FOLDER, IDC_MODE_INSTALLED);

  // The system gives the focus to the first tab stop, "确定".
  return TRUE;
}

void CRefitDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // The low four bits of a system command are the system's own.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

// Minimised, the dialog draws its icon centred in the client area.
void CRefitDlg::OnPaint() {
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

// A minimised window is dragged with the program's icon.
HCURSOR CRefitDlg::OnQueryDragIcon() {
  return static_cast<HCURSOR>(m_hIcon);
}

void CRefitDlg::OnOK() {
  m_arrNotes.RemoveAll();
  m_notUpgraded.Clear();
  switch (GetCheckedRadioButton(IDC_MODE_INSTALLED, IDC_MODE_FOLDER)) {
    case IDC_MODE_INSTALLED:
      UpgradeInstalledFonts();
      ReportProblems();
      ::MessageBoxA(nullptr, kInstalledDone, kResultCaption, MB_ICONINFORMATION);
      CDialog::OnOK();
      break;
    case IDC_MODE_FOLDER:
      UpgradeFolder();
      break;
    default:
      // No mode selected: the dialog stays open.
      break;
  }
}

void CRefitDlg::UpgradeFolder() {
  // The folder label holds the picker's path, which ends with a backslash; until a folder has
  // been chosen it is empty and the search runs in the current directory.
  CString strFolder;
  m_labelFolder.GetWindowText(strFolder);
  CString strPattern = strFolder + "*.ttf";

  int nCount = 0;
  WIN32_FIND_DATAA findData;
  HANDLE hFind = FindFirstFileA(strPattern, &findData);
  const DWORD dwSearchError = hFind == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      CString strPath = strFolder + findData.cFileName;
      // Files copied from a CD are read-only.
      SetFileAttributesA(strPath, FILE_ATTRIBUTE_NORMAL);
      m_labelStatus.SetWindowText(strPath);
      if (RepairFont(strPath) == 1) ++nCount;
    } while (FindNextFileA(hFind, &findData));
    FindClose(hFind);
  }

  ReportProblems();
  if (nCount == 0) {
    // The dialog stays open, so the user can choose another folder.
    CString strMessage = kNothingBefore + strFolder + kNothingAfter;
    if (!strFolder.IsEmpty()) strMessage += FolderUnreadableReason(dwSearchError);
    ::MessageBoxA(nullptr, strMessage, kResultCaption, MB_ICONINFORMATION);
    return;
  }
  CString strMessage;
  strMessage.Format("%s%d%s", kCountBefore, nCount, kCountAfter);
  ::MessageBoxA(nullptr, strMessage, kResultCaption, MB_ICONINFORMATION);
  CDialog::OnOK();
}

void CRefitDlg::UpgradeInstalledFonts() {
  // The extended record first; systems that predate it take the plain one.
  OSVERSIONINFOEXA version;
  std::memset(&version, 0, sizeof(version));
  version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
  LPOSVERSIONINFOA plain = reinterpret_cast<LPOSVERSIONINFOA>(&version);
  if (!GetVersionExA(plain)) {
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(plain)) {
      // Without the platform the font list key is unknown: the pass does nothing more, and the
      // user is told at the end of the run.
      m_arrNotes.Add(kVersionUnreadable);
      return;
    }
  }

  LPCSTR pszFontsKey = nullptr;
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32_WINDOWS:
      pszFontsKey = kFontsKey9x;
      break;
    case VER_PLATFORM_WIN32_NT:
      pszFontsKey = kFontsKeyNt;
      break;
    default:
      return;
  }

  CString strWindows = WindowsDirectory();

  HKEY hKey = nullptr;
  if (RegOpenKeyA(HKEY_LOCAL_MACHINE, pszFontsKey, &hKey) != ERROR_SUCCESS) return;

  for (DWORD dwIndex = 0;; ++dwIndex) {
    CString strName;
    ReadResult result = ReadValueName(hKey, dwIndex, strName);
    if (result == ReadResult::kEnd) break;
    if (result == ReadResult::kSkip) continue;

    // CString::Find steps through the name a character at a time, so the brand word matches
    // only at a character boundary.
    if (strName.Find(kBrandWord) < 0) continue;

    CString strData;
    if (!ReadValueString(hKey, strName, strData)) continue;

    m_labelStatus.SetWindowText(strName);

    // Data holding a backslash byte anywhere are a full path; others are a file name in the
    // system's font folder.
    CString strPath;
    if (std::strchr(strData, '\\') != nullptr) {
      strPath = strData;
    } else {
      strPath = strWindows + "\\Fonts\\" + strData;
    }

    RemoveFontResourceA(strPath);
    SetFileAttributesA(strPath, FILE_ATTRIBUTE_NORMAL);
    RepairFont(strPath);
    if (AddFontResourceA(strPath) == 0) {
      // Owned by the dialog, with the application's name as caption.
      MessageBox(kAddFontError + strPath);
    }
  }

  RegCloseKey(hKey);
}

int CRefitDlg::RepairFont(CString strPath) {
  refit::engine::RepairOutcome outcome = m_engine.RepairFont(strPath.str());
  // A file the engine failed on, or left alone, stays as it was; the user learns which and why.
  m_notUpgraded.Add(strPath.str(), outcome);
  return outcome.name_rewritten ? 1 : 0;
}

void CRefitDlg::ReportProblems() {
  if (m_arrNotes.IsEmpty() && m_notUpgraded.empty()) return;
  CString strMessage;
  for (INT_PTR i = 0; i < m_arrNotes.GetSize(); ++i) {
    if (!strMessage.IsEmpty()) strMessage += "\n";
    strMessage += m_arrNotes[i];
  }
  if (!m_notUpgraded.empty()) {
    if (!strMessage.IsEmpty()) strMessage += "\n\n";
    strMessage += CString(m_notUpgraded.Text().c_str());
  }
  ::MessageBoxA(nullptr, strMessage, kResultCaption, MB_ICONWARNING);
  m_arrNotes.RemoveAll();
  m_notUpgraded.Clear();
}

void CRefitDlg::OnChooseFolder() {
  // A new picker each time, starting on drive C:; only "确定" changes the folder label.
  CFolderDlg dlg(nullptr);
  if (dlg.DoModal() == IDOK) m_labelFolder.SetWindowText(dlg.m_strPath);
}
