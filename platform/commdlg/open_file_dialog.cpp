#include "open_file_dialog.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "file_dialog_model.h"
#include "resource_table.h"
#include "standin_system.h"
#include "win32_system.h"

// The dialog's templates, compiled from commdlg.rc; referenced so the linker keeps them.
const refit::platform::res::ResourceModule& RefitResources_commdlg();

// Texts of this file are compiled into the code page (GB18030), as the program's own are.

namespace refit::platform::commdlg {
namespace {

constexpr char kSingleTemplate[] = "REFIT_OPENFILE";
constexpr char kMultiTemplate[] = "REFIT_OPENFILE_MULTI";
constexpr char kDefaultCaption[] = "打开";

// What the user touched last, which decides what OK means: the folder list's entry is opened;
// otherwise the file-name field is taken.
enum class LastInput { kField, kFolderList };

struct DialogState {
  const OPENFILENAMEA* ofn = nullptr;
  std::size_t capacity = 0;
  bool several = false;
  std::vector<FileType> types;
  int type_index = 0;
  std::optional<std::string> typed_pattern;  // a wildcard name typed into the field
  FolderView view;
  std::string caption;
  LastInput last_input = LastInput::kField;
  bool filling = false;  // the dialog itself is changing the lists or the field
  DialogResult* result = nullptr;

  // The files chosen in a multiple-selection list, by list index, and the lengths of their
  // quoted names as the field spells them ("name" and a blank), summed in a Fenwick tree: one
  // file more or fewer changes the field where it belongs, without building it again, so
  // choosing thousands of files one by one costs what each change costs.
  std::set<int> chosen;
  std::vector<std::size_t> quoted;  // Fenwick tree, 1-based
  bool field_follows = true;        // the field spells `chosen` (the user typed nothing since)
};

void AddQuoted(DialogState& state, int index, std::ptrdiff_t delta) {
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < state.quoted.size();
       i += i & (~i + 1)) {
    state.quoted[i] =
        static_cast<std::size_t>(static_cast<std::ptrdiff_t>(state.quoted[i]) + delta);
  }
}

// The field's length taken by the chosen files before `index`.
std::size_t QuotedBefore(const DialogState& state, int index) {
  std::size_t sum = 0;
  for (std::size_t i = std::min(static_cast<std::size_t>(index), state.quoted.size() - 1); i > 0;
       i -= i & (~i + 1)) {
    sum += state.quoted[i];
  }
  return sum;
}

DialogState* State(HWND hdlg) {
  return reinterpret_cast<DialogState*>(GetWindowLongPtrA(hdlg, DWLP_USER));
}

LRESULT SendItem(HWND hdlg, int id, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendDlgItemMessageA(hdlg, id, message, wparam, lparam);
}

std::string ItemText(HWND hdlg, int id) {
  HWND item = GetDlgItem(hdlg, id);
  int length = GetWindowTextLengthA(item);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  int got = GetWindowTextA(item, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::string ListText(HWND hdlg, int id, int index) {
  LRESULT length = SendItem(hdlg, id, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendItem(hdlg, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void FillList(HWND hdlg, int id, const std::vector<std::string>& entries) {
  SendItem(hdlg, id, WM_SETREDRAW, FALSE);
  SendItem(hdlg, id, LB_RESETCONTENT);
  for (const std::string& entry : entries) {
    SendItem(hdlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
  }
  SendItem(hdlg, id, WM_SETREDRAW, TRUE);
  InvalidateRect(GetDlgItem(hdlg, id), nullptr, TRUE);
}

void Warn(HWND hdlg, const std::string& text) {
  MessageBoxA(hdlg, text.c_str(), State(hdlg)->caption.c_str(), MB_OK | MB_ICONWARNING);
}

FileType CurrentType(const DialogState& state) {
  FileType type = state.types[static_cast<std::size_t>(state.type_index)];
  if (state.typed_pattern) type.patterns = {*state.typed_pattern};
  return type;
}

void ShowChosenCount(HWND hdlg);

void FillFiles(HWND hdlg) {
  DialogState& state = *State(hdlg);
  state.filling = true;
  const std::vector<std::string> files = state.view.Files(CurrentType(state));
  FillList(hdlg, lst1, files);
  state.filling = false;
  state.chosen.clear();
  state.quoted.assign(files.size() + 1, 0);
  ShowChosenCount(hdlg);
}

// Shows `folder`; on failure says why and keeps the folder shown before.
bool OpenFolder(HWND hdlg, const std::string& folder) {
  DialogState& state = *State(hdlg);
  std::string error;
  if (!state.view.Open(folder, &error)) {
    Warn(hdlg, error);
    return false;
  }
  state.filling = true;
  SetDlgItemTextA(hdlg, stc1, state.view.folder().c_str());
  FillList(hdlg, lst2, state.view.FolderEntries());
  state.filling = false;
  FillFiles(hdlg);
  return true;
}

// The names selected in the file list, in list order.
std::vector<std::string> SelectedFiles(HWND hdlg) {
  DialogState& state = *State(hdlg);
  std::vector<std::string> names;
  if (!state.several) {
    LRESULT index = SendItem(hdlg, lst1, LB_GETCURSEL);
    if (index >= 0) names.push_back(ListText(hdlg, lst1, static_cast<int>(index)));
    return names;
  }
  LRESULT count = SendItem(hdlg, lst1, LB_GETSELCOUNT);
  if (count <= 0) return names;
  std::vector<int> indexes(static_cast<std::size_t>(count));
  count = SendItem(hdlg, lst1, LB_GETSELITEMS, static_cast<WPARAM>(count),
                   reinterpret_cast<LPARAM>(indexes.data()));
  for (LRESULT i = 0; i < count; ++i) names.push_back(ListText(hdlg, lst1, indexes[i]));
  return names;
}

// The label over the field says how many files are chosen, so the count can be read however
// long the field's text is.
void ShowChosenCount(HWND hdlg) {
  DialogState& state = *State(hdlg);
  if (!state.several) return;
  std::string label = "文件名(&N):";
  if (!state.chosen.empty()) {
    label += "  已选 " + std::to_string(state.chosen.size()) + " 个文件";
  }
  SetDlgItemTextA(hdlg, stc3, label.c_str());
}

// Replaces bytes [from, to) of the field with `text`; the caret follows the new text, so the
// field scrolls to it.
void ReplaceInField(HWND hdlg, std::size_t from, std::size_t to, const std::string& text) {
  DialogState& state = *State(hdlg);
  state.filling = true;
  SendItem(hdlg, edt1, EM_SETSEL, from, static_cast<LPARAM>(to));
  SendItem(hdlg, edt1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  state.filling = false;
}

// The field and the chosen files taken again from the list, whole.
void ShowSelectionInField(HWND hdlg) {
  DialogState& state = *State(hdlg);
  std::vector<std::string> names = SelectedFiles(hdlg);
  if (state.several) {
    state.chosen.clear();
    state.quoted.assign(state.quoted.size(), 0);
    std::vector<int> indexes(names.size());
    if (!names.empty()) {
      SendItem(hdlg, lst1, LB_GETSELITEMS, static_cast<WPARAM>(indexes.size()),
               reinterpret_cast<LPARAM>(indexes.data()));
    }
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      state.chosen.insert(indexes[i]);
      AddQuoted(state, indexes[i], static_cast<std::ptrdiff_t>(names[i].size() + 3));
    }
    state.field_follows = true;
    ShowChosenCount(hdlg);
  }
  if (names.empty()) return;
  state.filling = true;
  SetDlgItemTextA(hdlg, edt1, QuoteNames(names).c_str());
  SendItem(hdlg, edt1, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  state.filling = false;
}

// One file of a multiple-selection list was taken into the selection or out of it: the field
// changes by that file's name alone.
void ToggleInField(HWND hdlg) {
  DialogState& state = *State(hdlg);
  const LRESULT caret = SendItem(hdlg, lst1, LB_GETCARETINDEX);
  const int index = static_cast<int>(caret);
  const bool now = caret >= 0 && SendItem(hdlg, lst1, LB_GETSEL, static_cast<WPARAM>(caret)) > 0;
  const bool before = caret >= 0 && state.chosen.count(index) != 0;
  const std::size_t k = state.chosen.size();
  // A range taken in at once (Shift, Ctrl+A) changes more than the caret's file.
  const LRESULT count = SendItem(hdlg, lst1, LB_GETSELCOUNT);
  const bool one = count == static_cast<LRESULT>(now ? k + 1 : k - 1);
  // Anything but one file toggled, a field the user typed in, or one or two names (a single
  // name goes without quotes) is built again from the list.
  if (caret < 0 || now == before || !one || !state.field_follows || (now && k < 2) ||
      (!now && k < 3)) {
    if (!now && before && k == 1 && state.field_follows) {
      state.chosen.clear();
      state.quoted.assign(state.quoted.size(), 0);
      ReplaceInField(hdlg, 0, static_cast<std::size_t>(-1) >> 1, "");
      ShowChosenCount(hdlg);
      return;
    }
    ShowSelectionInField(hdlg);
    return;
  }
  const std::string name = ListText(hdlg, lst1, index);
  const std::size_t length = name.size() + 3;  // "name" and a blank
  const std::size_t total = QuotedBefore(state, static_cast<int>(state.quoted.size()) - 1);
  const std::size_t at = QuotedBefore(state, index);
  if (now) {
    if (at == total) {
      ReplaceInField(hdlg, total - 1, total - 1, " \"" + name + "\"");
    } else {
      ReplaceInField(hdlg, at, at, "\"" + name + "\" ");
    }
    state.chosen.insert(index);
    AddQuoted(state, index, static_cast<std::ptrdiff_t>(length));
  } else {
    if (at + length == total) {
      ReplaceInField(hdlg, at - 1, at - 1 + length, "");
    } else {
      ReplaceInField(hdlg, at, at + length, "");
    }
    state.chosen.erase(index);
    AddQuoted(state, index, -static_cast<std::ptrdiff_t>(length));
  }
  ShowChosenCount(hdlg);
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A typed name as a full path: names with a drive or a leading backslash stand for
// themselves, other names are taken in the folder shown.
std::optional<std::string> Resolve(const DialogState& state, const std::string& name) {
  bool rooted = (name.size() >= 2 && name[1] == ':') || name[0] == '\\' || name[0] == '/';
  return refit::standin::FullPath(rooted ? name : JoinPath(state.view.folder(), name));
}

void WithDefaultExtension(const DialogState& state, std::string* name) {
  const char* ext = state.ofn->lpstrDefExt;
  if (ext == nullptr || *ext == '\0' || name->find('.') != std::string::npos) return;
  *name += '.';
  *name += ext;
}

// Ends the dialog with `names` of `folder` when they fit; else says why and stays open.
void Accept(HWND hdlg, const std::string& folder, const std::vector<std::string>& names) {
  DialogState& state = *State(hdlg);
  Selection selection = BuildSelection(folder, names);
  // One path needs its NUL; several names also the final one.
  std::size_t needed = names.size() == 1 ? selection.text.size() - 1 : selection.text.size();
  if (state.capacity != 0 && needed > state.capacity) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "所选的 %zu 个文件的名称共需 %zu 个字符，超出了程序为文件名准备的 %zu "
                  "个字符。\n没有选中任何文件。请少选一些文件，然后重试。",
                  names.size(), needed, state.capacity);
    Warn(hdlg, text);
    return;
  }
  DialogResult& result = *state.result;
  result.chosen = true;
  result.files = std::move(selection.text);
  result.needed = needed;
  result.file_offset = selection.file_offset;
  result.extension_offset = selection.extension_offset;
  result.filter_index = static_cast<DWORD>(state.type_index + 1);
  result.read_only = IsDlgButtonChecked(hdlg, chx1) == BST_CHECKED;
  result.file_title = names.size() == 1 ? names[0] : std::string();
  if (!(state.ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(folder.c_str());
  EndDialog(hdlg, IDOK);
}

void OpenFolderListEntry(HWND hdlg) {
  DialogState& state = *State(hdlg);
  LRESULT index = SendItem(hdlg, lst2, LB_GETCURSEL);
  if (index < 0) return;
  std::optional<std::string> target =
      state.view.EntryTarget(ListText(hdlg, lst2, static_cast<int>(index)));
  if (target && OpenFolder(hdlg, *target)) {
    state.typed_pattern.reset();
    FillFiles(hdlg);
  }
}

void OnOk(HWND hdlg) {
  DialogState& state = *State(hdlg);
  if (state.last_input == LastInput::kFolderList && SendItem(hdlg, lst2, LB_GETCURSEL) >= 0) {
    OpenFolderListEntry(hdlg);
    return;
  }
  const DWORD flags = state.ofn->Flags;
  NameRequest request = ParseNameField(ItemText(hdlg, edt1), state.several);
  switch (request.kind) {
    case NameRequest::Kind::kNothing:
      return;
    case NameRequest::Kind::kInvalid:
      Warn(hdlg, ItemText(hdlg, edt1) + "\n文件名无效。");
      return;
    case NameRequest::Kind::kPattern: {
      // "C:\fonts\*.ttf" opens the folder and lists what matches.
      const std::string& name = request.names[0];
      if (HasPathSeparator(name)) {
        std::optional<std::string> folder =
            Resolve(state, FolderOf(name).empty() ? name : FolderOf(name));
        if (!folder || !OpenFolder(hdlg, *folder)) return;
      }
      state.typed_pattern = NameOf(name);
      FillFiles(hdlg);
      return;
    }
    case NameRequest::Kind::kNames:
      break;
  }

  if (request.names.size() == 1) {
    std::optional<std::string> full = Resolve(state, request.names[0]);
    if (!full) {
      Warn(hdlg, request.names[0] + "\n文件名无效。");
      return;
    }
    if (IsFolder(*full)) {
      if (OpenFolder(hdlg, *full)) {
        state.filling = true;
        SetDlgItemTextA(hdlg, edt1, "");
        state.filling = false;
      }
      return;
    }
    std::string folder = FolderOf(*full);
    std::string name = NameOf(*full);
    WithDefaultExtension(state, &name);
    if (!IsFolder(folder)) {
      if (flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) {
        Warn(hdlg, folder + "\n找不到该路径。\n请检查路径是否正确。");
        return;
      }
    } else if ((flags & OFN_FILEMUSTEXIST) && !Exists(JoinPath(folder, name))) {
      Warn(hdlg, JoinPath(folder, name) + "\n找不到文件。\n请检查文件名是否正确。");
      return;
    }
    Accept(hdlg, folder, {name});
    return;
  }

  // Several names: each one of the folder shown.
  std::vector<std::string> names;
  for (std::string name : request.names) {
    if (HasPathSeparator(name)) {
      Warn(hdlg, name + "\n文件名无效。\n选择多个文件时，只能选择同一文件夹中的文件。");
      return;
    }
    WithDefaultExtension(state, &name);
    if ((flags & OFN_FILEMUSTEXIST) && !Exists(JoinPath(state.view.folder(), name))) {
      Warn(hdlg, JoinPath(state.view.folder(), name) + "\n找不到文件。\n请检查文件名是否正确。");
      return;
    }
    names.push_back(std::move(name));
  }
  Accept(hdlg, state.view.folder(), names);
}

// The folder the dialog opens in: the given initial folder, else the folder of an initial
// path, else the current directory, else the first drive that can be read.
std::vector<std::string> StartFolders(const OPENFILENAMEA& ofn) {
  std::vector<std::string> folders;
  if (ofn.lpstrInitialDir != nullptr && *ofn.lpstrInitialDir)
    folders.push_back(ofn.lpstrInitialDir);
  if (ofn.lpstrFile != nullptr && HasPathSeparator(ofn.lpstrFile)) {
    folders.push_back(FolderOf(ofn.lpstrFile));
  }
  char current[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
  if (length > 0 && length < MAX_PATH) folders.push_back(current);
  char drives[27 * 4 + 1] = {};
  length = GetLogicalDriveStringsA(sizeof drives, drives);
  if (length > 0 && length < sizeof drives) {
    for (const char* p = drives; *p; p += std::strlen(p) + 1) folders.push_back(p);
  }
  return folders;
}

BOOL OnInitDialog(HWND hdlg, DialogState* state) {
  SetWindowLongPtrA(hdlg, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
  const OPENFILENAMEA& ofn = *state->ofn;
  if (ofn.lpstrTitle != nullptr && *ofn.lpstrTitle) {
    state->caption = ofn.lpstrTitle;
    SetWindowTextA(hdlg, ofn.lpstrTitle);
  }
  if (ofn.Flags & OFN_HIDEREADONLY) {
    ShowWindow(GetDlgItem(hdlg, chx1), SW_HIDE);
  } else {
    CheckDlgButton(hdlg, chx1, (ofn.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
  }
  // The field takes any number of names.
  SendItem(hdlg, edt1, EM_LIMITTEXT, 0);

  state->filling = true;
  std::vector<std::string> descriptions;
  for (const FileType& type : state->types) descriptions.push_back(type.description);
  FillList(hdlg, cmb1, descriptions);
  SendItem(hdlg, cmb1, LB_SETCURSEL, static_cast<WPARAM>(state->type_index));
  if (ofn.lpstrFile != nullptr && *ofn.lpstrFile) {
    SetDlgItemTextA(hdlg, edt1, NameOf(ofn.lpstrFile).c_str());
  }
  state->filling = false;

  bool opened = false;
  for (const std::string& folder : StartFolders(ofn)) {
    std::string ignored;
    if (state->view.Open(folder, &ignored)) {
      opened = true;
      break;
    }
  }
  if (!opened) {
    state->result->error = CDERR_INITIALIZATION;
    EndDialog(hdlg, -1);
    return TRUE;
  }
  state->filling = true;
  SetDlgItemTextA(hdlg, stc1, state->view.folder().c_str());
  FillList(hdlg, lst2, state->view.FolderEntries());
  state->filling = false;
  FillFiles(hdlg);
  SetFocus(GetDlgItem(hdlg, edt1));
  return FALSE;  // the focus is set
}

INT_PTR DialogProc(HWND hdlg, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    return OnInitDialog(hdlg, reinterpret_cast<DialogState*>(lparam));
  }
  DialogState* state = State(hdlg);
  if (state == nullptr || message != WM_COMMAND) return FALSE;
  const int id = LOWORD(wparam);
  const UINT code = HIWORD(wparam);
  switch (id) {
    case IDOK:
      if (code == BN_CLICKED) OnOk(hdlg);
      return TRUE;
    case IDCANCEL:
      if (code == BN_CLICKED) EndDialog(hdlg, IDCANCEL);
      return TRUE;
    case edt1:
      if (code == EN_CHANGE && !state->filling) {
        state->last_input = LastInput::kField;
        state->field_follows = false;
      }
      return TRUE;
    case lst1:
      if (state->filling) return TRUE;
      if (code == LBN_SELCHANGE) {
        state->last_input = LastInput::kField;
        if (state->several) {
          ToggleInField(hdlg);
        } else {
          ShowSelectionInField(hdlg);
        }
      } else if (code == LBN_DBLCLK) {
        // A double click chooses that file, with the others selected in a multiple list.
        if (state->several) {
          LRESULT caret = SendItem(hdlg, lst1, LB_GETCARETINDEX);
          if (caret >= 0) SendItem(hdlg, lst1, LB_SETSEL, TRUE, caret);
        }
        state->last_input = LastInput::kField;
        ShowSelectionInField(hdlg);
        OnOk(hdlg);
      }
      return TRUE;
    case lst2:
      if (state->filling) return TRUE;
      if (code == LBN_SELCHANGE) {
        state->last_input = LastInput::kFolderList;
      } else if (code == LBN_DBLCLK) {
        OpenFolderListEntry(hdlg);
      }
      return TRUE;
    case cmb1:
      if (code == LBN_SELCHANGE && !state->filling) {
        LRESULT index = SendItem(hdlg, cmb1, LB_GETCURSEL);
        if (index >= 0 && static_cast<std::size_t>(index) < state->types.size()) {
          state->type_index = static_cast<int>(index);
          state->typed_pattern.reset();
          FillFiles(hdlg);
        }
      }
      return TRUE;
    default:
      return FALSE;
  }
}

DWORD& LastError() {
  static DWORD error = 0;
  return error;
}

}  // namespace

DialogResult RunOpenFileDialog(const OPENFILENAMEA& ofn, std::size_t capacity) {
  RefitResources_commdlg();
  DialogResult result;
  DialogState state;
  state.ofn = &ofn;
  state.capacity = capacity;
  state.several = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
  state.types = ParseFilter(ofn.lpstrFilter);
  if (ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= state.types.size()) {
    state.type_index = static_cast<int>(ofn.nFilterIndex - 1);
  }
  state.caption = kDefaultCaption;
  state.result = &result;
  INT_PTR answer =
      DialogBoxParamA(GetModuleHandleA(nullptr), state.several ? kMultiTemplate : kSingleTemplate,
                      ofn.hwndOwner, DialogProc, reinterpret_cast<LPARAM>(&state));
  if (answer == -1 && result.error == 0) result.error = CDERR_DIALOGFAILURE;
  if (answer != IDOK) result.chosen = false;
  result.filter_index = static_cast<DWORD>(state.type_index + 1);
  LastError() = result.error;
  return result;
}

}  // namespace refit::platform::commdlg

using refit::platform::commdlg::DialogResult;

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
  if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    refit::platform::commdlg::LastError() = CDERR_INITIALIZATION;
    return FALSE;
  }
  DialogResult result = refit::platform::commdlg::RunOpenFileDialog(*ofn, ofn->nMaxFile);
  ofn->nFilterIndex = result.filter_index;
  if (!result.chosen) return FALSE;
  // The dialog took only what fits; the second NUL of a single path when there is room.
  std::size_t copy = std::min<std::size_t>(result.files.size(), ofn->nMaxFile);
  std::memcpy(ofn->lpstrFile, result.files.data(), copy);
  ofn->nFileOffset = result.file_offset;
  ofn->nFileExtension = result.extension_offset;
  if (result.read_only) {
    ofn->Flags |= OFN_READONLY;
  } else {
    ofn->Flags &= ~OFN_READONLY;
  }
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    std::size_t n = std::min<std::size_t>(result.file_title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, result.file_title.data(), n);
    ofn->lpstrFileTitle[n] = '\0';
  }
  return TRUE;
}

DWORD CommDlgExtendedError() {
  return refit::platform::commdlg::LastError();
}
