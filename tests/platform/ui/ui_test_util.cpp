/*
 * Builds dialog templates in memory, registers them as a resource module and installs the
 * presentation and transcript that a dialog under test runs against. A test keeps a TemplateModule
 * alive, calls UseScript and then runs its dialog. Transcript lines go from the installed Recorder
 * through g_lines into a static vector, which RecordingTranscript reads back.
 */
#include "ui_test_util.h"

#include <algorithm>
#include <memory>

#include "headless_presentation.h"
#include "standin_system.h"

namespace refit::platform::test {

namespace {

// Null while no RecordingTranscript is alive, and Recorder then drops its lines. There is one
// slot, so two of these objects must not overlap: the second clears the first one's lines.
std::vector<std::string>* g_lines = nullptr;

class Recorder : public TranscriptSink {
 public:
  void WriteLine(const std::vector<std::string>& fields) override {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The tab goes before every field but the first, so {"minimized", "1002"} becomes
      // "minimized\t1002".
      if (i) line += '\t';
      line += fields[i];
    }
    if (g_lines) g_lines->push_back(line);
  }
};

}  // namespace

std::string Ansi(const char* utf8) {
  return standin::Utf8ToAnsi(utf8);
}

res::DialogItem Item(int id, const char* class_name, const char* text, int x, int y, int cx, int cy,
                     DWORD style) {
  res::DialogItem item;
  item.id = id;
  item.class_name = class_name;
  item.text = Ansi(text);
  item.x = static_cast<short>(x);
  item.y = static_cast<short>(y);
  item.cx = static_cast<short>(cx);
  item.cy = static_cast<short>(cy);
  item.style = style | WS_CHILD;
  return item;
}

res::DialogTemplate Template(int id, const char* caption, int cx, int cy,
                             std::vector<res::DialogItem> items, DWORD style) {
  res::DialogTemplate t;
  t.id = id;
  t.caption = Ansi(caption);
  t.cx = static_cast<short>(cx);
  t.cy = static_cast<short>(cy);
  t.style = style;
  t.items = std::move(items);
  return t;
}

TemplateModule::TemplateModule(std::vector<res::DialogTemplate> dialogs,
                               std::vector<res::StringEntry> strings) {
  module_.name = "test";
  module_.dialogs = std::move(dialogs);
  module_.strings = std::move(strings);
  // Registration hands over the address of a member, so the object must stay in place until its
  // destructor unregisters it; hence it cannot be copied.
  res::RegisterModule(&module_);
}

TemplateModule::~TemplateModule() {
  res::UnregisterModule(&module_);
}

RecordingTranscript::RecordingTranscript() {
  static std::vector<std::string> lines;
  lines.clear();
  g_lines = &lines;
  InstallTranscript(std::make_unique<Recorder>());
}

RecordingTranscript::~RecordingTranscript() {
  InstallTranscript(nullptr);
  g_lines = nullptr;
}

// Valid only during the object's life, as the destructor resets g_lines.
const std::vector<std::string>& RecordingTranscript::lines() const {
  return *g_lines;
}

bool RecordingTranscript::Has(const std::string& line) const {
  return std::find(g_lines->begin(), g_lines->end(), line) != g_lines->end();
}

// The name "test-script" is what failure messages begin with, as in "test-script:1:".
void UseScript(const std::string& script, GridSize screen) {
  InstallPresentation(MakeHeadlessPresentation(script, "test-script", ".", screen));
}

}  // namespace refit::platform::test
