// The tree view control ("SysTreeView32"); see tree_view.cpp.
#pragma once

namespace refit::platform::commctrl {

// Registers the class with the core (InitCommonControls calls it).
void RegisterTreeViewClass();

}  // namespace refit::platform::commctrl
