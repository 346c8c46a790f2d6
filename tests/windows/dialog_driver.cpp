// Drives ttfrefit.exe and name.exe as a user does, from a Win32 program of its own under the
// same Wine: starts a program, finds its windows (FindWindowA, EnumChildWindows,
// GetClassNameA, GetDlgCtrlID), checks each dialog's controls (ids, classes, styles, texts)
// and each result box (caption, text, icon), and presses buttons (BM_CLICK), types into the
// open-file dialog (WM_CHAR) and walks the folder picker's tree view by its own messages.
// Compiled in code page 936, as the programs are: the texts below are the dialogs' bytes.
//
//   dialog_driver ttfrefit-installed <ttfrefit.exe> [<repaired font> <its family>]...
//   dialog_driver ttfrefit-folder <ttfrefit.exe> <folder> <repaired count> <drive shown first>
//   dialog_driver name-files <name.exe> <folder> <file>[=shared|=readonly]...
//     (=REASON: the file is left as it was and its warning box names it with that reason)
//   dialog_driver start-time <program.exe>            (bench/dialogs_wine_bench.cpp)
//   dialog_driver name-time <name.exe> <folder> <count>
//
// Each check prints "ok ..." or "FAIL ..."; the exit status is the number of failures (0: all
// passed).
// windows.h first: commctrl.h needs its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAIL", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

[[noreturn]] void Fatal(const std::string& what) {
  Check(false, what);
  std::exit(100 + g_failures);
}

// Waits for `condition` with a generous limit: a loaded machine may run Wine slowly.
template <typename Condition>
bool WaitFor(Condition condition, DWORD limit_ms = 60000) {
  for (DWORD waited = 0; waited < limit_ms; waited += 50) {
    if (condition()) return true;
    ::Sleep(50);
  }
  return condition();
}

std::string ClassOf(HWND hwnd) {
  char name[256] = {};
  ::GetClassNameA(hwnd, name, sizeof name);
  return name;
}

std::string TextOf(HWND hwnd) {
  char text[2048] = {};
  ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 10000, nullptr);
  return text;
}

struct Program {
  PROCESS_INFORMATION process{};
  DWORD pid() const { return process.dwProcessId; }
};

Program Start(const std::string& exe) {
  Program program;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  std::string command = "\"" + exe + "\"";
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &program.process)) {
    Fatal("start " + exe);
  }
  ::WaitForInputIdle(program.process.hProcess, 30000);
  return program;
}

struct Search {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK AddDialog(HWND hwnd, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && ::IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770") {
    s->found.push_back(hwnd);
  }
  return TRUE;
}

// The visible top-level dialogs of the program, newest first as the system lists them.
std::vector<HWND> Dialogs(const Program& program) {
  Search search{program.pid(), {}};
  ::EnumWindows(&AddDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A dialog of the program with this caption; null when none comes in time.
HWND WaitForDialog(const Program& program, const std::string& caption, HWND other = nullptr) {
  HWND found = nullptr;
  WaitFor([&] {
    for (HWND hwnd : Dialogs(program)) {
      if (hwnd != other && TextOf(hwnd) == caption) {
        found = hwnd;
        return true;
      }
    }
    return false;
  });
  return found;
}

struct Control {
  HWND hwnd;
  int id;
  std::string window_class;
  DWORD style;
  std::string text;
};

struct Walk {
  HWND dialog;
  std::vector<Control> found;
};

BOOL CALLBACK AddControl(HWND hwnd, LPARAM data) {
  auto* w = reinterpret_cast<Walk*>(data);
  if (::GetParent(hwnd) != w->dialog) return TRUE;
  w->found.push_back({hwnd, ::GetDlgCtrlID(hwnd), ClassOf(hwnd),
                      static_cast<DWORD>(::GetWindowLongA(hwnd, GWL_STYLE)), TextOf(hwnd)});
  return TRUE;
}

// The dialog's own controls (its children, not theirs).
std::vector<Control> ChildrenOf(HWND dialog) {
  Walk walk{dialog, {}};
  ::EnumChildWindows(dialog, &AddControl, reinterpret_cast<LPARAM>(&walk));
  return walk.found;
}

// One control as the template gives it: its id (-1: a static found by its text), window class,
// the style bits that must be set and those that must be clear, and its text (null: any).
struct Expected {
  int id;
  const char* window_class;
  DWORD set;
  DWORD clear;
  const char* text;
};

void CheckControls(HWND dialog, const std::string& name, const std::vector<Expected>& expected) {
  const std::vector<Control> controls = ChildrenOf(dialog);
  for (const Expected& e : expected) {
    const Control* match = nullptr;
    for (const Control& c : controls) {
      const bool same_id = e.id == -1 ? (c.id == 0xFFFF || c.id == -1) : c.id == e.id;
      // A static without an id is known by its text, or, without one, by its style.
      const bool same = e.id != -1 || (e.text ? c.text == e.text : (c.style & e.set) == e.set);
      if (same_id && same) {
        match = &c;
        break;
      }
    }
    const std::string what = name + " control " + std::to_string(e.id) +
                             (e.text ? std::string(" \"") + e.text + "\"" : std::string());
    if (!match) {
      Check(false, what + ": missing");
      continue;
    }
    Check(::lstrcmpiA(match->window_class.c_str(), e.window_class) == 0,
          what + " is a " + e.window_class + " (" + match->window_class + ")");
    char style[64];
    std::snprintf(style, sizeof style, " style %08lX", static_cast<unsigned long>(match->style));
    Check((match->style & e.set) == e.set && (match->style & e.clear) == 0, what + style);
    if (e.text) Check(match->text == e.text, what + " text \"" + match->text + "\"");
  }
}

// With TTFREFIT_WINDOW_SHOTS naming a folder, writes the window as the screen shows it (its
// frame included) to <folder>\<name>.bmp, a 24-bit bottom-up bitmap file; the test turns it
// into a PNG. The window is brought to the top and redrawn first.
void Shoot(HWND hwnd, const std::string& name) {
  const char* folder = std::getenv("TTFREFIT_WINDOW_SHOTS");
  if (!folder || !*folder || !hwnd) return;
  ::SetForegroundWindow(hwnd);
  ::RedrawWindow(hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::Sleep(700);
  RECT rect;
  ::GetWindowRect(hwnd, &rect);
  const int w = rect.right - rect.left;
  const int h = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
  ::GdiFlush();
  const DWORD row = (static_cast<DWORD>(w) * 3 + 3) & ~3u;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info.bmiHeader;
  file.bfSize = file.bfOffBits + row * static_cast<DWORD>(h);
  const std::string path = std::string(folder) + "\\" + name + ".bmp";
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
    std::fwrite(bits, row, static_cast<std::size_t>(h), out);
    std::fclose(out);
    std::printf("   shot %s (%dx%d)\n", path.c_str(), w, h);
  } else {
    Check(false, "write " + path);
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

void CheckDialogStyle(HWND dialog, const std::string& name, DWORD set, DWORD clear) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(dialog, GWL_STYLE));
  char text[64];
  std::snprintf(text, sizeof text, " style %08lX", static_cast<unsigned long>(style));
  Check((style & set) == set && (style & clear) == 0, name + text);
}

void Click(HWND button) {
  ::PostMessageA(button, BM_CLICK, 0, 0);
}

// A message box of the program: its caption, text and icon.
struct Box {
  HWND hwnd = nullptr;
  std::string caption;
  std::string text;
};

// The next message box of the program (any dialog but `main` whose text control has the
// system's message-box id, 0xFFFF).
Box WaitForBox(const Program& program, HWND main) {
  Box box;
  WaitFor(
      [&] {
        for (HWND hwnd : Dialogs(program)) {
          if (hwnd == main) continue;
          HWND text = ::GetDlgItem(hwnd, 0xFFFF);
          if (!text) continue;
          box.hwnd = hwnd;
          box.caption = TextOf(hwnd);
          box.text = TextOf(text);
          return true;
        }
        return false;
      },
      300000);
  return box;
}

// How many pixels of the box's icon, as the screen shows it, match `icon` drawn by the driver
// on the same background. Icons are the showing process's own under Wine, so the picture is
// compared, not the handle.
int IconMatch(HWND box, LPCSTR icon) {
  // The box's picture: its static with SS_ICON (Windows and Wine give it different ids).
  HWND picture = nullptr;
  for (const Control& c : ChildrenOf(box)) {
    if ((c.style & SS_TYPEMASK) == SS_ICON) picture = c.hwnd;
  }
  if (!picture) return 0;
  RECT rect;
  ::GetWindowRect(picture, &rect);
  const int w = ::GetSystemMetrics(SM_CXICON);
  const int h = ::GetSystemMetrics(SM_CYICON);
  HDC screen = ::GetDC(nullptr);
  HDC shown = ::CreateCompatibleDC(screen);
  HBITMAP shown_bitmap = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ shown_old = ::SelectObject(shown, shown_bitmap);
  ::BitBlt(shown, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
  HDC drawn = ::CreateCompatibleDC(screen);
  HBITMAP drawn_bitmap = ::CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ drawn_old = ::SelectObject(drawn, drawn_bitmap);
  HBRUSH background = ::CreateSolidBrush(::GetPixel(shown, 0, 0));
  RECT all{0, 0, w, h};
  ::FillRect(drawn, &all, background);
  ::DrawIconEx(drawn, 0, 0, ::LoadIconA(nullptr, icon), w, h, 0, nullptr, DI_NORMAL);
  int same = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (::GetPixel(drawn, x, y) == ::GetPixel(shown, x, y)) ++same;
    }
  }
  ::SelectObject(shown, shown_old);
  ::SelectObject(drawn, drawn_old);
  ::DeleteObject(background);
  ::DeleteObject(shown_bitmap);
  ::DeleteObject(drawn_bitmap);
  ::DeleteDC(shown);
  ::DeleteDC(drawn);
  ::ReleaseDC(nullptr, screen);
  return same;
}

// The box shows the system's icon `icon` (IDI_ASTERISK, IDI_EXCLAMATION, ...): its picture
// matches that icon better than any other message-box icon, and nearly whole.
bool ShowsIcon(HWND box, LPCSTR icon) {
  const LPCSTR icons[] = {IDI_ASTERISK, IDI_EXCLAMATION, IDI_HAND, IDI_QUESTION};
  const int whole = ::GetSystemMetrics(SM_CXICON) * ::GetSystemMetrics(SM_CYICON);
  return WaitFor(
      [&] {
        const int wanted = IconMatch(box, icon);
        if (std::getenv("TTFREFIT_DRIVER_DEBUG")) {
          std::printf("   icon match %d of %d; others", wanted, whole);
          for (LPCSTR other : icons) std::printf(" %d", IconMatch(box, other));
          std::printf("\n");
        }
        if (wanted < whole * 9 / 10) return false;
        for (LPCSTR other : icons) {
          if (other != icon && IconMatch(box, other) >= wanted) return false;
        }
        return true;
      },
      20000);
}

void CheckBox(const Box& box, const char* caption, const std::string& text, LPCSTR icon,
              const char* icon_name) {
  Check(box.hwnd != nullptr, std::string("a result box \"") + text + "\"");
  if (!box.hwnd) return;
  Check(box.caption == caption, "its caption \"" + box.caption + "\"");
  Check(box.text == text, "its text \"" + box.text + "\"");
  Check(ShowsIcon(box.hwnd, icon), std::string("its icon ") + icon_name);
}

void CloseBox(const Box& box) {
  if (!box.hwnd) return;
  HWND ok = ::GetDlgItem(box.hwnd, IDOK);
  Click(ok ? ok : ::GetDlgItem(box.hwnd, IDCANCEL));
  WaitFor([&] { return !::IsWindow(box.hwnd); });
}

// The programs end with status 0 once their main dialog has closed (InitInstance returns FALSE).
void WaitForExit(Program& program, DWORD expected) {
  const bool ended = ::WaitForSingleObject(program.process.hProcess, 120000) == WAIT_OBJECT_0;
  Check(ended, "the program ends");
  DWORD status = 0;
  ::GetExitCodeProcess(program.process.hProcess, &status);
  if (ended) Check(status == expected, "its exit status " + std::to_string(status));
  if (!ended) ::TerminateProcess(program.process.hProcess, 99);
  ::CloseHandle(program.process.hProcess);
  ::CloseHandle(program.process.hThread);
}

// The About box from the system menu: its template 100, then closed by its button.
void CheckAbout(const Program& program, HWND main, const char* copyright) {
  ::PostMessageA(main, WM_SYSCOMMAND, 0x0010, 0);
  HWND about = WaitForDialog(program, "关于 name", main);
  Check(about != nullptr, "the About box opens from the system menu");
  if (!about) return;
  CheckDialogStyle(about, "About box", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0);
  CheckControls(about, "About box",
                {{-1, "Static", SS_ICON, 0, nullptr},
                 {-1, "Static", SS_NOPREFIX, 0, "name 1.0 版"},
                 {-1, "Static", 0, 0, copyright},
                 {IDOK, "Button", BS_DEFPUSHBUTTON, 0, "确定"}});
  Click(::GetDlgItem(about, IDOK));
  Check(WaitFor([&] { return !::IsWindow(about); }), "the About box closes");
}

constexpr char kRefitCaption[] = "雁丘2003 PC  SP4 Truetype升级";
constexpr char kResultCaption[] = "雁丘升级程序";

HWND CheckRefitMain(const Program& program) {
  HWND main = WaitForDialog(program, kRefitCaption);
  Check(main != nullptr, "ttfrefit's main dialog is shown");
  if (!main) Fatal("no main dialog");
  Check(::FindWindowA("#32770", kRefitCaption) == main, "FindWindowA finds it by its caption");
  CheckDialogStyle(main, "main dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0);
  Check((::GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0,
        "main dialog WS_EX_APPWINDOW");
  const DWORD child = WS_CHILD | WS_VISIBLE;
  CheckControls(
      main, "main dialog",
      {{IDOK, "Button", child | WS_TABSTOP, BS_DEFPUSHBUTTON, "确定"},
       {IDCANCEL, "Button", child | WS_TABSTOP, 0, "取消"},
       {1000, "Button", child | WS_TABSTOP, 0, "选择目录"},
       // The list box shows and hides its scroll bars, and with them their style bits.
       {1002, "ListBox", WS_CHILD | WS_TABSTOP | LBS_SORT | LBS_NOSEL | LBS_NOINTEGRALHEIGHT,
        WS_VISIBLE, nullptr},
       {1004, "Static", child, 0, ""},
       // A progress bar draws WS_BORDER as a static edge (WS_EX_STATICEDGE) instead.
       {1003, "msctls_progress32", WS_CHILD | WS_DISABLED, WS_VISIBLE, nullptr},
       {1005, "Button", child | BS_AUTORADIOBUTTON, 0, "Radio1"},
       {1006, "Button", child | BS_AUTORADIOBUTTON, 0, "Radio2"},
       {1008, "Static", child, 0, ""},
       {-1, "Static", child, 0, "如有疑问请打电话010-12345678联系。"},
       {-1, "Static", child, 0, "步骤1：请在您的光驱里放入雁丘字库光盘"}});
  Check(::SendMessageA(::GetDlgItem(main, 1005), BM_GETCHECK, 0, 0) == BST_CHECKED,
        "the installed-font mode is preset");
  return main;
}

int CALLBACK CountFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return 1;
}

// How many fonts of the family the system enumerates.
int FamilyCount(const std::string& family) {
  LOGFONTA wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(wanted.lfFaceName, family.c_str(), LF_FACESIZE);
  HDC screen = ::GetDC(nullptr);
  int count = 0;
  ::EnumFontFamiliesExA(screen, &wanted, &CountFamily, reinterpret_cast<LPARAM>(&count), 0);
  ::ReleaseDC(nullptr, screen);
  return count;
}

// `fonts`: each repaired font's path and family. The pass takes each font out of the system
// (RemoveFontResourceA) and loads it again; a load that fails (AddFontResourceA returns 0) puts
// up its own box before the result box, so the result box coming first says that every load
// succeeded. The repaired file is then loaded here too, and its family enumerates.
int RefitInstalled(const std::string& exe, const std::vector<std::string>& fonts) {
  Program program = Start(exe);
  HWND main = CheckRefitMain(program);
  CheckAbout(program, main, "版权所有 (C) 2003");
  Shoot(main, "ttfrefit-windows");
  Click(::GetDlgItem(main, IDOK));
  Box box = WaitForBox(program, main);
  Shoot(box.hwnd, "ttfrefit-result-windows");
  Check(box.text.rfind("AddFontResource error!", 0) != 0,
        "every font loads again after its repair: " + box.text);
  CheckBox(box, kResultCaption, "升级完毕，现在您可以在WIN2003或win2000+sp4上使用雁丘字库了！",
           IDI_ASTERISK, "information");
  CloseBox(box);
  WaitForExit(program, 0);
  for (std::size_t i = 0; i + 1 < fonts.size(); i += 2) {
    const int loaded = ::AddFontResourceA(fonts[i].c_str());
    Check(loaded != 0,
          "AddFontResourceA loads the repaired " + fonts[i] + ": " + std::to_string(loaded));
    Check(FamilyCount(fonts[i + 1]) > 0, "the family " + fonts[i + 1] + " enumerates");
    if (loaded) ::RemoveFontResourceA(fonts[i].c_str());
  }
  return g_failures;
}

// The folder picker: the tree view's items walked by TVM_GETNEXTITEM and TVM_SELECTITEM (item
// handles only, which a message carries between processes), the path label read back after each
// selection, until the label names `folder`.
bool PickFolder(HWND picker, const std::string& folder) {
  HWND tree = ::GetDlgItem(picker, 1003);
  HWND label = ::GetDlgItem(picker, 1007);
  std::string want = folder;
  if (want.back() != '\\') want += '\\';
  auto select = [&](LPARAM item) {
    ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, item);
    std::string path;
    WaitFor([&] { return !(path = TextOf(label)).empty(); }, 10000);
    return path;
  };
  LPARAM item = ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  // Down the tree: at each level the child whose path starts the wanted one.
  while (item) {
    std::string path = select(item);
    if (::lstrcmpiA(path.c_str(), want.c_str()) == 0) return true;
    ::SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, item);
    LPARAM next = 0;
    for (LPARAM child = ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, item); child;
         child = ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, child)) {
      std::string p = select(child);
      if (::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, p.c_str(),
                           static_cast<int>(p.size()), want.c_str(),
                           static_cast<int>(std::min(p.size(), want.size()))) == CSTR_EQUAL) {
        next = child;
        break;
      }
    }
    item = next;
  }
  return false;
}

// The text of an extended combo box's item. CBEM_GETITEMA carries a pointer, which the system
// does not carry between processes: the item and its text buffer are made in the program's own
// memory and read back from there.
std::string ComboExItemText(const Program& program, HWND combo, int index) {
  if (index < 0) return {};
  HANDLE process = program.process.hProcess;
  constexpr SIZE_T kText = 260;
  char* remote = static_cast<char*>(::VirtualAllocEx(
      process, nullptr, sizeof(COMBOBOXEXITEMA) + kText, MEM_COMMIT, PAGE_READWRITE));
  if (!remote) return {};
  COMBOBOXEXITEMA item{};
  item.mask = CBEIF_TEXT;
  item.iItem = index;
  item.pszText = remote + sizeof item;
  item.cchTextMax = kText;
  char text[kText] = {};
  if (::WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
      ::SendMessageA(combo, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote))) {
    ::ReadProcessMemory(process, remote + sizeof item, text, kText - 1, nullptr);
  }
  ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  return text;
}

int RefitFolder(const std::string& exe, const std::string& folder, int count,
                const std::string& start_drive) {
  Program program = Start(exe);
  HWND main = CheckRefitMain(program);
  Click(::GetDlgItem(main, 1006));
  Check(WaitFor([&] {
          return ::SendMessageA(::GetDlgItem(main, 1006), BM_GETCHECK, 0, 0) == BST_CHECKED;
        }),
        "the folder mode is chosen");
  Click(::GetDlgItem(main, 1000));
  HWND picker = WaitForDialog(program, "请选择安装路径", main);
  Check(picker != nullptr, "the folder picker opens");
  if (!picker) Fatal("no picker");
  CheckDialogStyle(picker, "picker", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  CheckControls(
      picker, "picker",
      // The tree view draws WS_BORDER as a client edge (WS_EX_CLIENTEDGE) instead.
      {{1003, "SysTreeView32",
        child | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0,
        nullptr},
       {1006, "Button", child, 0, "确定"},
       {1005, "Button", child, 0, "取消"},
       {-1, "Static", child, 0, "路径:"},
       {1007, "Static", child, 0, nullptr},
       {1009, "ComboBoxEx32", child | CBS_DROPDOWNLIST | WS_TABSTOP, 0, nullptr}});
  HWND combo = ::GetDlgItem(picker, 1009);
  Check(::SendMessageA(combo, CB_GETCOUNT, 0, 0) > 0, "the drive combo box lists drives");
  // The list and the tree start on the same drive: the selected entry's (its text names the
  // drive before its colon), the tree's single top item and the path label's.
  const std::string entry =
      ComboExItemText(program, combo, static_cast<int>(::SendMessageA(combo, CB_GETCURSEL, 0, 0)));
  const std::size_t colon = entry.find(':');
  const std::string listed =
      colon != std::string::npos && colon > 0 ? entry.substr(colon - 1, 2) + "\\" : "";
  const std::string start_label = TextOf(::GetDlgItem(picker, 1007));
  Check(!listed.empty() && ::lstrcmpiA(start_label.c_str(), listed.c_str()) == 0,
        "the picker starts on the listed drive \"" + entry + "\": the label reads \"" +
            start_label + "\"");
  Check(::lstrcmpiA(start_label.c_str(), (start_drive + "\\").c_str()) == 0,
        "the picker starts on " + start_drive);
  Check(PickFolder(picker, folder), "the tree view reaches " + folder);
  Shoot(picker, "ttfrefit-picker-windows");
  Click(::GetDlgItem(picker, 1006));
  Check(WaitFor([&] { return !::IsWindow(picker); }), "the picker closes with 确定");
  std::string label = TextOf(::GetDlgItem(main, 1008));
  Check(::lstrcmpiA(label.c_str(), (folder + "\\").c_str()) == 0,
        "the folder label reads \"" + label + "\"");
  Click(::GetDlgItem(main, IDOK));
  Box box = WaitForBox(program, main);
  CheckBox(box, kResultCaption,
           "共升级了" + std::to_string(count) +
               "款字库，现在您可以在WIN2003或win2000+sp4上安装雁丘字库了!",
           IDI_ASTERISK, "information");
  CloseBox(box);
  WaitForExit(program, 0);
  return g_failures;
}

// Types `text` into an edit control as keys would: one WM_CHAR per byte, a double-byte
// character as its two bytes, as an ANSI window receives them.
// Whether the field then reads `text`.
bool Type(HWND edit, const std::string& text) {
  ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  for (unsigned char ch : text) ::PostMessageA(edit, WM_CHAR, ch, 1);
  return WaitFor([&] { return TextOf(edit) == text; }, 30000);
}

BOOL CALLBACK FindEdit(HWND hwnd, LPARAM found) {
  if (::lstrcmpiA(ClassOf(hwnd).c_str(), "Edit") != 0) return TRUE;
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

// The file-name field: the edit inside cmb13 (a combo box, or an extended one holding a combo
// box) of the explorer-style dialog, else edt1.
HWND FileNameField(HWND dialog) {
  HWND edit = nullptr;
  if (HWND combo = ::GetDlgItem(dialog, 0x47C)) {
    ::EnumChildWindows(combo, &FindEdit, reinterpret_cast<LPARAM>(&edit));
  }
  return edit ? edit : ::GetDlgItem(dialog, 0x480);
}

// Presses name's 浏览 and waits for the open-file dialog it opens; null when none comes.
HWND OpenFileDialogFrom(const Program& program, HWND main) {
  Click(::GetDlgItem(main, 1000));
  HWND open = nullptr;
  WaitFor([&] {
    for (HWND hwnd : Dialogs(program)) {
      if (hwnd != main && FileNameField(hwnd)) open = hwnd;
    }
    return open != nullptr;
  });
  return open;
}

// A file chosen in name's run, and the reason its warning box gives for leaving it as it was
// (null: not named there, repaired or not a brand font).
struct Chosen {
  std::string file;
  const char* reason;
};

// "NAME", or "NAME=shared" / "NAME=readonly" for a file the warning box names with that reason.
Chosen ParseChosen(const std::string& arg) {
  const std::size_t eq = arg.rfind('=');
  if (eq == std::string::npos) return {arg, nullptr};
  const std::string why = arg.substr(eq + 1);
  const char* reason =
      why == "shared"     ? "名称表的字符串是共用的或次序不对，本程序不能安全地修改；请用 ttfrefit 升级"
      : why == "readonly" ? "文件是只读的或无权修改，请先去掉只读属性"
                          : nullptr;
  if (!reason) Fatal("unknown reason " + why);
  return {arg.substr(0, eq), reason};
}

int NameFiles(const std::string& exe, const std::string& folder, const std::vector<Chosen>& files) {
  Program program = Start(exe);
  HWND main = WaitForDialog(program, "雁丘2003 PC Truetype升级");
  Check(main != nullptr, "name's main dialog is shown");
  if (!main) Fatal("no main dialog");
  CheckDialogStyle(main, "main dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0);
  const DWORD child = WS_CHILD | WS_VISIBLE;
  CheckControls(main, "main dialog",
                {{IDOK, "Button", child | WS_DISABLED | BS_DEFPUSHBUTTON, 0, "确定"},
                 {IDCANCEL, "Button", child, 0, "取消"},
                 {1000, "Button", child, 0, "浏览"},
                 {1002, "ListBox", child | LBS_SORT | LBS_NOSEL | LBS_NOINTEGRALHEIGHT | WS_TABSTOP,
                  0, nullptr},
                 {1003, "msctls_progress32", WS_CHILD, WS_VISIBLE, nullptr},
                 {-1, "Static", child, 0, "请先确认您准备升级的TTF文件不是只读文件。"},
                 {-1, "Static", child, 0, "然后请按浏览选择准备升级的字库文件。"}});
  CheckAbout(program, main, "版权所有 (C) 2003 雁丘");

  HWND open = OpenFileDialogFrom(program, main);
  if (!open && std::getenv("TTFREFIT_DRIVER_DEBUG")) {
    for (HWND hwnd : Dialogs(program)) {
      std::printf("   dialog \"%s\"\n", TextOf(hwnd).c_str());
      for (const Control& c : ChildrenOf(hwnd)) {
        std::printf("     %d %s \"%s\"\n", c.id, c.window_class.c_str(), c.text.c_str());
      }
    }
  }
  Check(open != nullptr, "the open-file dialog opens from 浏览");
  if (!open) Fatal("no open-file dialog");
  HWND field = FileNameField(open);
  // The folder first (Enter on a folder shows it), then the names, quoted, as a user types a
  // multiple selection.
  Check(Type(field, folder), "the folder typed into the file-name field: " + folder);
  ::PostMessageA(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(open, IDOK)));
  WaitFor([&] { return TextOf(field).empty(); }, 10000);
  std::string names;
  for (const Chosen& f : files) names += "\"" + f.file + "\" ";
  Check(Type(field, names), "the names typed into the file-name field: " + names);
  Click(::GetDlgItem(open, IDOK));
  Check(WaitFor([&] { return !::IsWindow(open); }), "the open-file dialog closes with its OK");

  // The list holds each chosen file by its full path, in the code page.
  HWND list = ::GetDlgItem(main, 1002);
  Check(WaitFor([&] {
          return ::SendMessageA(list, LB_GETCOUNT, 0, 0) == static_cast<LRESULT>(files.size());
        }),
        "the list holds the " + std::to_string(files.size()) + " chosen files");
  // Read as UTF-16 and put back into the code page: Wine answers an ANSI LB_GETTEXT from another
  // process in UTF-16.
  std::vector<std::string> listed;
  for (LRESULT i = 0; i < ::SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
    wchar_t wide[MAX_PATH * 2] = {};
    char entry[MAX_PATH * 2] = {};
    if (::SendMessageW(list, LB_GETTEXTLEN, i, 0) < static_cast<LRESULT>(MAX_PATH * 2)) {
      ::SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
      ::WideCharToMultiByte(CP_ACP, 0, wide, -1, entry, sizeof entry, nullptr, nullptr);
    }
    listed.push_back(entry);
    if (std::getenv("TTFREFIT_DRIVER_DEBUG")) std::printf("   listed \"%s\"\n", entry);
  }
  std::string base = folder;
  if (base.back() != '\\') base += '\\';
  for (const Chosen& f : files) {
    Check(std::count_if(listed.begin(), listed.end(),
                        [&](const std::string& e) {
                          return ::lstrcmpiA(e.c_str(), (base + f.file).c_str()) == 0;
                        }) == 1,
          "the list holds " + base + f.file + " once");
  }

  Check(::IsWindowEnabled(::GetDlgItem(main, IDOK)) != FALSE, "确定 is enabled");
  Click(::GetDlgItem(main, IDOK));
  Box box = WaitForBox(program, main);
  // The main dialog with its list and full progress bar, and the first box beside it, apart.
  if (box.hwnd) {
    RECT rect;
    ::GetWindowRect(box.hwnd, &rect);
    ::SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(box.hwnd, nullptr, ::GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left),
                   ::GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
    Shoot(main, "name-windows");
  }
  Check(::IsWindowVisible(::GetDlgItem(main, 1003)) != FALSE, "the progress bar is shown");
  const LRESULT pos = ::SendMessageA(::GetDlgItem(main, 1003), PBM_GETPOS, 0, 0);
  Check(pos == static_cast<LRESULT>(files.size()),
        "the progress bar is full: " + std::to_string(pos));

  // The fonts left as they were come first, in a warning box: each by its full path with its
  // reason, the others not at all.
  const auto named =
      std::count_if(files.begin(), files.end(), [](const Chosen& f) { return f.reason; });
  if (named > 0) {
    Check(box.hwnd != nullptr, "a warning box names the files left as they were");
    Check(box.caption == kResultCaption, "its caption \"" + box.caption + "\"");
    const std::string heading =
        "以下 " + std::to_string(named) + " 个文件未能升级，文件保持原样：\n";
    Check(box.text.rfind(heading, 0) == 0,
          "its text starts \"" + heading.substr(0, heading.size() - 1) + "\"");
    for (const Chosen& f : files) {
      const std::string entry = "\n" + base + f.file + "（" + (f.reason ? f.reason : "");
      const bool there =
          box.text.find(f.reason ? entry + "）" : "\n" + base + f.file) != std::string::npos;
      Check(there == (f.reason != nullptr),
            base + f.file + (f.reason ? " is named with its reason" : " is not named"));
    }
    Check(ShowsIcon(box.hwnd, IDI_EXCLAMATION), "its icon warning");
    Shoot(box.hwnd, "name-warning-windows");
    CloseBox(box);
    box = WaitForBox(program, main);
  }
  CheckBox(box, kResultCaption, "升级完毕，现在您可以在WIN2003上使用雁丘字库了！", IDI_ASTERISK,
           "information");
  CloseBox(box);
  WaitForExit(program, 0);
  return g_failures;
}

// ---- Timings for bench/dialogs_wine_bench.cpp: each prints one line "time NAME MS ...".

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

BOOL CALLBACK FindShown(HWND hwnd, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (pid == s->pid && ::IsWindowVisible(hwnd)) s->found.push_back(hwnd);
  return TRUE;
}

// From the start of the program to its first visible top-level window (the main dialog of
// ttfrefit.exe, the main window of Wine's notepad), which is then closed as its close button
// closes it.
int StartTime(const std::string& exe) {
  const double start = Seconds();
  Program program = Start(exe);
  Search search{program.pid(), {}};
  const bool shown = WaitFor([&] {
    search.found.clear();
    ::EnumWindows(&FindShown, reinterpret_cast<LPARAM>(&search));
    return !search.found.empty();
  });
  const double shown_at = Seconds();
  Check(shown, "a window of " + exe + " is shown");
  if (shown) ::PostMessageA(search.found.front(), WM_SYSCOMMAND, SC_CLOSE, 0);
  if (::WaitForSingleObject(program.process.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(program.process.hProcess, 99);
  }
  ::CloseHandle(program.process.hProcess);
  ::CloseHandle(program.process.hThread);
  std::printf("time start %.3f\n", 1000 * (shown_at - start));
  return g_failures;
}

// name.exe over `count` files of `folder` named f10000.ttf, f10001.ttf, ...: started, the files
// chosen in the open-file dialog (the folder and the names set as the field's text at once,
// since typing 14,000 characters would measure the typing), 确定 pressed, the completion box
// answered, the program ended. Prints the whole run and the part from 确定 to the box.
int NameTime(const std::string& exe, const std::string& folder, int count) {
  const double start = Seconds();
  Program program = Start(exe);
  HWND main = WaitForDialog(program, "雁丘2003 PC Truetype升级");
  if (!main) Fatal("no main dialog");
  HWND open = OpenFileDialogFrom(program, main);
  if (!open) Fatal("no open-file dialog");
  HWND field = FileNameField(open);
  ::SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  ::SendMessageA(open, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(open, IDOK)));
  WaitFor([&] { return TextOf(field).empty(); }, 10000);
  std::string names;
  for (int i = 0; i < count; ++i) names += "\"f" + std::to_string(10000 + i) + ".ttf\" ";
  ::SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(names.c_str()));
  Click(::GetDlgItem(open, IDOK));
  HWND list = ::GetDlgItem(main, 1002);
  Check(WaitFor([&] { return ::SendMessageA(list, LB_GETCOUNT, 0, 0) == count; }),
        "the list holds the " + std::to_string(count) + " files");
  const double pressed = Seconds();
  Click(::GetDlgItem(main, IDOK));
  Box box = WaitForBox(program, main);
  const double done = Seconds();
  Check(box.text == "升级完毕，现在您可以在WIN2003上使用雁丘字库了！", "the completion box");
  Check(::SendMessageA(::GetDlgItem(main, 1003), PBM_GETPOS, 0, 0) == count,
        "the progress bar is full");
  CloseBox(box);
  WaitForExit(program, 0);
  std::printf("time name %.3f repair %.3f\n", 1000 * (Seconds() - start), 1000 * (done - pressed));
  return g_failures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "ttfrefit-installed" && argc >= 3) {
    return RefitInstalled(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (command == "ttfrefit-folder" && argc == 6) {
    return RefitFolder(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  }
  if (command == "start-time" && argc == 3) return StartTime(argv[2]);
  if (command == "name-time" && argc == 5) return NameTime(argv[2], argv[3], std::atoi(argv[4]));
  if (command == "name-files" && argc >= 5) {
    std::vector<Chosen> files;
    for (int i = 4; i < argc; ++i) files.push_back(ParseChosen(argv[i]));
    return NameFiles(argv[2], argv[3], files);
  }
  std::fprintf(stderr, "usage: dialog_driver ttfrefit-installed|ttfrefit-folder|name-files ...\n");
  return 2;
}
