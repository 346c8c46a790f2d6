// A dialog program for the open-file dialog's tests: runs GetOpenFileNameA or CFileDialog with
// settings from the environment and prints what the caller gets back, one item a line.
//
//   PROBE_API      win32 (GetOpenFileNameA with a buffer of PROBE_BUFFER characters) or afx
//                  (CFileDialog; with PROBE_BUFFER its m_ofn.lpstrFile is pointed at a buffer
//                  of the program's of that size, else the object's own buffer is used)
//   PROBE_FLAGS    OFN_* flags in hex
//   PROBE_FILTER   the filter in the class library's notation, "Desc|*.a;*.b|...||"
//   PROBE_FILE, PROBE_DIR, PROBE_TITLE, PROBE_DEFEXT: initial name, folder, title, extension
//   PROBE_RUNS     how many times the dialog is run (default 1)
// Texts are UTF-8 in the environment and ANSI for the dialog.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "afx_dialogs.h"
#include "afx_win.h"
#include "standin_system.h"

namespace {

// The environment's text (UTF-8) in the system's code page, as a program's own strings are.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? refit::standin::Utf8ToAnsi(value) : "";
}

// The buffer with each NUL shown as '|', up to and including the first pair of NULs.
std::string Shown(const char* buffer, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (buffer[i] == '\0') {
      text += '|';
      if (i + 1 < size && buffer[i + 1] == '\0') return text + '|';
    } else {
      text += buffer[i];
    }
  }
  return text;
}

void PrintCurrentDirectory() {
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  std::printf("cwd %s\n", current);
}

void RunWin32(DWORD flags, std::size_t buffer_size) {
  std::vector<char> buffer(buffer_size ? buffer_size : MAX_PATH, '\0');
  std::string file = Env("PROBE_FILE");
  file.copy(buffer.data(), buffer.size() - 1);
  std::string filter = Env("PROBE_FILTER");
  for (char& ch : filter) {
    if (ch == '|') ch = '\0';
  }
  std::string dir = Env("PROBE_DIR");
  std::string title = Env("PROBE_TITLE");
  std::string ext = Env("PROBE_DEFEXT");
  char file_title[64] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrFileTitle = file_title;
  ofn.nMaxFileTitle = sizeof file_title;
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  ofn.Flags = flags;
  BOOL ok = GetOpenFileNameA(&ofn);
  std::printf("result %d error %u filter %u\n", ok, CommDlgExtendedError(), ofn.nFilterIndex);
  if (!ok) return;
  std::printf("file %s\n", Shown(buffer.data(), buffer.size()).c_str());
  std::printf("offsets %u %u readonly %d\n", ofn.nFileOffset, ofn.nFileExtension,
              (ofn.Flags & OFN_READONLY) ? 1 : 0);
  std::printf("title %s\n", file_title);
}

void RunAfx(DWORD flags, std::size_t buffer_size) {
  std::string file = Env("PROBE_FILE");
  std::string filter = Env("PROBE_FILTER");
  std::string ext = Env("PROBE_DEFEXT");
  std::string dir = Env("PROBE_DIR");
  CFileDialog dlg(TRUE, ext.empty() ? nullptr : ext.c_str(), file.empty() ? nullptr : file.c_str(),
                  flags, filter.empty() ? nullptr : filter.c_str());
  std::vector<char> own(buffer_size + 1, '\0');
  if (buffer_size) {
    dlg.m_ofn.lpstrFile = own.data();
    dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer_size);
  }
  if (!dir.empty()) dlg.m_ofn.lpstrInitialDir = dir.c_str();
  INT_PTR answer = dlg.DoModal();
  std::printf("answer %d\n", static_cast<int>(answer));
  if (answer != IDOK) return;
  std::printf("pathname %s\n", static_cast<LPCSTR>(dlg.GetPathName()));
  std::printf("readonly %d\n", dlg.GetReadOnlyPref());
  int count = 0;
  for (POSITION pos = dlg.GetStartPosition(); pos != nullptr;) {
    CString path = dlg.GetNextPathName(pos);
    if (++count <= 3) std::printf("path %s\n", static_cast<LPCSTR>(path));
  }
  std::printf("paths %d\n", count);
}

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    const DWORD flags = static_cast<DWORD>(std::strtoul(Env("PROBE_FLAGS").c_str(), nullptr, 16));
    const std::size_t buffer = std::strtoul(Env("PROBE_BUFFER").c_str(), nullptr, 10);
    const int runs = Env("PROBE_RUNS").empty() ? 1 : std::atoi(Env("PROBE_RUNS").c_str());
    for (int i = 0; i < runs; ++i) {
      if (Env("PROBE_API") == "afx") {
        RunAfx(flags, buffer);
      } else {
        RunWin32(flags, buffer);
      }
      PrintCurrentDirectory();
    }
    std::fflush(stdout);
    return FALSE;
  }
};

CProbeApp theApp;

}  // namespace
