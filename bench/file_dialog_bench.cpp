// The open-file dialog of name choosing files one by one, as a user does with the keyboard in
// a multiple-selection list: Space takes the file under the cursor, Down moves on, for every
// file of a folder of N; then OK. Each step changes the file-name field by one name and the
// count above it, and the screen is brought up to date before each key, as the terminal does.
// The run checks that the dialog handed back every file, in list order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "headless_presentation.h"
#include "presentation.h"
#include "standin_system.h"
#include "ui_core.h"
#include "win32_commdlg.h"

namespace {

// C:\many<N> with N small files, made once.
const std::string& Folder(int count) {
  static auto* root = new refit::standin::RootBuilder();
  static bool drive = [] {
    root->AddDrive('C');
    return true;
  }();
  (void)drive;
  static std::map<int, std::string> folders;
  auto it = folders.find(count);
  if (it != folders.end()) return it->second;
  const std::string folder = "C:\\many" + std::to_string(count);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/font%05d.ttf", i);
    root->AddFile("C:/many" + std::to_string(count) + name, "x");
  }
  root->Activate();
  return folders.emplace(count, folder).first->second;
}

std::string Script(int count) {
  std::string script = "key tab\n";  // from the file-name field into the file list
  for (int i = 0; i < count; ++i) script += "key space\nkey down\n";
  script += "click 1\n";
  return script;
}

void BM_ChooseFilesOneByOne(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string folder = Folder(count);
  const std::string script = Script(count);
  std::vector<char> buffer(static_cast<std::size_t>(count) * 16 + 1024);
  for (auto _ : state) {
    state.PauseTiming();
    refit::platform::InstallPresentation(
        refit::platform::MakeHeadlessPresentation(script, "file-dialog-bench", "."));
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "TrueType Files (*.ttf)\0*.ttf;\0";
    ofn.lpstrFile = buffer.data();
    buffer[0] = '\0';
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_NOCHANGEDIR;
    state.ResumeTiming();
    const BOOL chosen = GetOpenFileNameA(&ofn);
    state.PauseTiming();
    // The folder, then every name in list order.
    int names = 0;
    const char* p = buffer.data() + std::strlen(buffer.data()) + 1;
    bool ordered = true;
    for (; chosen && *p; p += std::strlen(p) + 1, ++names) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "font%05d.ttf", names);
      ordered = ordered && std::strcmp(p, expected) == 0;
    }
    if (!chosen || names != count || !ordered) {
      state.SkipWithError("the dialog did not hand back every file in order");
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ChooseFilesOneByOne)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
