// Shared pieces of the user-interface tests: dialog templates built in code, a transcript that
// records its lines, and running a dialog against a script given as text.
#ifndef TTFREFIT_TESTS_PLATFORM_UI_UI_TEST_UTIL_H_
#define TTFREFIT_TESTS_PLATFORM_UI_UI_TEST_UTIL_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "afx_win.h"
#include "presentation.h"
#include "resource_table.h"
#include "ui_core.h"

namespace refit::platform::test {

// A control of a template, in dialog units; text in UTF-8.
res::DialogItem Item(int id, const char* class_name, const char* text, int x, int y, int cx, int cy,
                     DWORD style);
// A dialog template (caption in UTF-8) with the usual dialog styles.
res::DialogTemplate Template(int id, const char* caption, int cx, int cy,
                             std::vector<res::DialogItem> items,
                             DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                           DS_MODALFRAME);

// Registers templates for the life of the object.
class TemplateModule {
 public:
  explicit TemplateModule(std::vector<res::DialogTemplate> dialogs,
                          std::vector<res::StringEntry> strings = {});
  ~TemplateModule();
  TemplateModule(const TemplateModule&) = delete;
  TemplateModule& operator=(const TemplateModule&) = delete;

 private:
  res::ResourceModule module_;
};

// Records transcript lines (fields joined with tabs) while it is installed.
class RecordingTranscript {
 public:
  RecordingTranscript();
  ~RecordingTranscript();
  const std::vector<std::string>& lines() const;
  bool Has(const std::string& line) const;
};

// Installs a headless presentation reading `script` (one action a line).
void UseScript(const std::string& script, GridSize screen = {});

std::string Ansi(const char* utf8);

}  // namespace refit::platform::test

#endif  // TTFREFIT_TESTS_PLATFORM_UI_UI_TEST_UTIL_H_
