// The folder tree expanding a folder of 20,000 subfolders in the headless presentation, as the
// picker does when the user opens such a folder: the folder is read, its subfolders sorted, each
// one inserted with its two shell icons and, when it holds a folder itself, a placeholder; then
// the tree is drawn once. Names come in mixed letter case, some differing only in case, so the
// order checked afterwards (case-insensitive and stable) is not the listing's byte order.
//
// With --count-calls it expands the folder once, between two marker calls that
// bench/count_folder_tree_calls.sh finds in a system call trace, and counts what lies between.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "folder_tree.h"
#include "presentation.h"
#include "sort_string_array.h"
#include "standin_system.h"
#include "tests/ttfrefit/picker/picker_host.h"
#include "ui_core.h"
#include "win32_shell.h"
#include "win32_system.h"

namespace {

constexpr int kSubfolders = 20000;

CFolderTree* g_tree = nullptr;

// C:\big with kSubfolders folders; every tenth holds a folder of its own.
refit::standin::RootBuilder& BigFolder() {
  static auto* root = [] {
    auto* r = new refit::standin::RootBuilder();
    const std::string c = r->AddDrive('C');
    std::mt19937 random(2003);
    std::vector<std::string> names;
    std::set<std::string> taken;
    auto add = [&](const std::string& name) {
      if (taken.insert(name).second) names.push_back(name);
    };
    while (static_cast<int>(names.size()) < kSubfolders) {
      std::string stem;
      for (int k = 0; k < 7; ++k) stem += static_cast<char>('a' + random() % 26);
      std::string name = stem;
      for (char& ch : name) {
        if (random() % 2) ch = static_cast<char>(ch - 'a' + 'A');
      }
      add(name);
      // Every fifth name has a twin that differs only in letter case.
      if (names.size() % 5 == 0 && static_cast<int>(names.size()) < kSubfolders) add(stem);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::filesystem::create_directories(c + "/big/" + names[i]);
      if (i % 10 == 0) std::filesystem::create_directories(c + "/big/" + names[i] + "/inner");
    }
    r->Activate();
    return r;
  }();
  return *root;
}

void BM_ExpandFolderOf20000Subfolders(benchmark::State& state) {
  BigFolder();
  CFolderTree& tree = *g_tree;
  for (auto _ : state) {
    state.PauseTiming();
    tree.SelectPath("c:\\");
    tree.Populate(nullptr, FALSE);
    tree.SelectPath("c:\\");
    state.ResumeTiming();
    benchmark::DoNotOptimize(tree.SelectPath("c:\\big"));
    refit::platform::UpdateScreen();
  }
  state.counters["items"] = static_cast<double>(tree.GetCount());
}
BENCHMARK(BM_ExpandFolderOf20000Subfolders)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of one expansion, per subfolder: the shell's icon query (InsertPathItem asks it
// twice) and the search that decides about the placeholder.
std::vector<std::string> SubfolderPaths() {
  std::vector<std::string> paths;
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA("c:\\big\\*.*", &found);
  for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found)) {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") paths.push_back("c:\\big\\" + name);
  }
  FindClose(h);
  return paths;
}

void BM_ShellIconQueryPerSubfolder(benchmark::State& state) {
  BigFolder();
  const std::vector<std::string> paths = SubfolderPaths();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      SHFILEINFO sfi{};
      benchmark::DoNotOptimize(
          SHGetFileInfoA((path + "\\").c_str(), 0, &sfi, sizeof sfi, SHGFI_ICON | SHGFI_SMALLICON));
      DestroyIcon(sfi.hIcon);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_ShellIconQueryPerSubfolder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FolderSearchPerSubfolder(benchmark::State& state) {
  BigFolder();
  const std::vector<std::string> paths = SubfolderPaths();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      WIN32_FIND_DATAA found{};
      HANDLE h = FindFirstFileA((path + "\\*.*").c_str(), &found);
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_FolderSearchPerSubfolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the tree asks now instead of that search: the shell's SFGAO_HASSUBFOLDER.
void BM_SubfolderQueryPerSubfolder(benchmark::State& state) {
  BigFolder();
  const std::vector<std::string> paths = SubfolderPaths();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      SHFILEINFO sfi{};
      sfi.dwAttributes = SFGAO_HASSUBFOLDER;
      benchmark::DoNotOptimize(SHGetFileInfoA(path.c_str(), 0, &sfi, sizeof sfi,
                                              SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(paths.size()));
}
BENCHMARK(BM_SubfolderQueryPerSubfolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The listing of the folder alone: one search for "*.*", every entry visited.
void BM_ListingOfTheFolder(benchmark::State& state) {
  BigFolder();
  for (auto _ : state) benchmark::DoNotOptimize(SubfolderPaths().size());
}
BENCHMARK(BM_ListingOfTheFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tree's order against the order that passes of CompareAndSwap (the bubble sort) give to
// the folder's listing: the same names in the same order, or the benchmark's result is void.
bool OrderIsTheStableCaseInsensitiveOrder() {
  CFolderTree& tree = *g_tree;
  tree.SelectPath("c:\\");
  tree.Populate(nullptr, FALSE);
  if (!tree.SelectPath("c:\\big")) return false;
  CSortStringArray expected;
  WIN32_FIND_DATAA found{};
  HANDLE h = FindFirstFileA("c:\\big\\*.*", &found);
  for (BOOL more = h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(h, &found)) {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") expected.Add(name.c_str());
  }
  FindClose(h);
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = 0; i + 1 < expected.GetSize(); ++i) exchanged |= expected.CompareAndSwap(i) != 0;
  }
  INT_PTR i = 0;
  for (HTREEITEM item = tree.GetChildItem(tree.GetSelectedItem()); item;
       item = tree.GetNextSiblingItem(item), ++i) {
    if (i >= expected.GetSize() || tree.GetItemText(item) != expected[i]) return false;
  }
  return i == expected.GetSize() && i >= kSubfolders;
}

// One expansion between the markers: an access() of a path that names no file, which a trace
// shows with its argument.
void ExpandOnceBetweenMarkers() {
  BigFolder();
  CFolderTree& tree = *g_tree;
  tree.SelectPath("c:\\");
  tree.Populate(nullptr, FALSE);
  tree.SelectPath("c:\\");
  refit::platform::UpdateScreen();
  ::access("/folder-tree-bench-begin", F_OK);
  tree.SelectPath("c:\\big");
  refit::platform::UpdateScreen();
  ::access("/folder-tree-bench-end", F_OK);
}

}  // namespace

int main(int argc, char** argv) {
  const bool count_calls = argc > 1 && std::strcmp(argv[1], "--count-calls") == 0;
  if (!count_calls) benchmark::Initialize(&argc, argv);
  CFolderTree tree;
  refit::test::CPickerHost host;
  host.tree = &tree;
  bool ordered = false;
  host.body = [&] {
    g_tree = &tree;
    if (count_calls) {
      ExpandOnceBetweenMarkers();
      ordered = tree.GetCount() > kSubfolders;
    } else {
      benchmark::RunSpecifiedBenchmarks();
      ordered = OrderIsTheStableCaseInsensitiveOrder();
    }
    g_tree = nullptr;
  };
  refit::test::RunHost(host);
  if (count_calls) return ordered ? 0 : 1;
  benchmark::Shutdown();
  std::printf("order of the %d subfolders: %s\n", kSubfolders,
              ordered ? "case-insensitive and stable, as the bubble sort gives it" : "WRONG");
  return ordered ? 0 : 1;
}
