// The tests' host for the picker's controls: a dialog with the controls of template 132 (the
// tree view 1003, the path label's static 1007, the drive list 1009 and the two buttons, with
// the template's positions, sizes and styles), run modally against a headless script. The test
// hands in the class library objects to attach to the controls and C++ steps to run while the
// dialog is shown; the script's `probe N` action runs step N between other actions.
#ifndef TTFREFIT_TESTS_TTFREFIT_PICKER_PICKER_HOST_H_
#define TTFREFIT_TESTS_TTFREFIT_PICKER_PICKER_HOST_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "afx_controls_ex.h"
#include "afx_win.h"
#include "presentation.h"

namespace refit::test {

inline constexpr int kTreeId = 1003;
inline constexpr int kLabelId = 1007;
inline constexpr int kComboId = 1009;

// One WM_NOTIFY from the tree view as it reached the host (before any reflection).
struct TreeNote {
  UINT code = 0;
  UINT action = 0;
  HTREEITEM old_item = nullptr;
  HTREEITEM new_item = nullptr;
  UINT new_state = 0;
  std::string new_text;  // ANSI text of itemNew when it still exists
};

class CPickerHost : public CDialog {
 public:
  CPickerHost();
  ~CPickerHost() override;

  // Attached to the controls in OnInitDialog when set.
  CWnd* tree = nullptr;
  CWnd* label = nullptr;
  CWnd* combo = nullptr;
  // Runs once the dialog is shown (the script's first action); the dialog then ends with IDOK
  // unless `script_follows`.
  std::function<void()> body;
  bool script_follows = false;
  // Steps for the script's `probe N` (from 0).
  std::vector<std::function<void()>> probes;
  // What NM_DBLCLK from the tree returns when nothing else handles it.
  LRESULT dblclk_result = 0;

  std::vector<TreeNote> notes;
  // The codes of the notes, in order, restricted to `codes` (all when empty).
  std::vector<UINT> Codes(std::vector<UINT> codes = {}) const;
  // WM_COMMAND notification codes from the drive list.
  std::vector<UINT> combo_codes;

  void RunBody();

 protected:
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  DECLARE_MESSAGE_MAP()
};

// Runs the host modally with the headless presentation reading `script` (empty: no input) on
// a screen of `screen` cells; returns DoModal's result. Registers the host's template while it
// runs.
// `wrap`, when given, wraps the headless presentation in one of the test's own (one that makes
// other drawing surfaces, say).
using PresentationWrap =
    std::function<std::unique_ptr<platform::Presentation>(std::unique_ptr<platform::Presentation>)>;
INT_PTR RunHost(CPickerHost& host, const std::string& script = "",
                platform::GridSize screen = {100, 32}, const PresentationWrap& wrap = {});

// The screen's rows as text (UTF-8), and the attribute letters of one row.
std::vector<std::string> ScreenLines();
std::string AttributeLine(int row);

// ANSI (the code page) from UTF-8 and back.
std::string Ansi(std::string_view utf8);
std::string Utf8(std::string_view ansi);
inline std::string Utf8(const CString& ansi) {
  return Utf8(std::string_view(ansi.str()));
}

}  // namespace refit::test

#endif  // TTFREFIT_TESTS_TTFREFIT_PICKER_PICKER_HOST_H_
