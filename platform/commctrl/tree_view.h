// The tree view control ("SysTreeView32"); see tree_view.cpp.
#ifndef TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_H_
#define TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_H_

namespace refit::platform::commctrl {

// Registers the class with the core (InitCommonControls calls it).
void RegisterTreeViewClass();

}  // namespace refit::platform::commctrl

#endif  // TTFREFIT_PLATFORM_COMMCTRL_TREE_VIEW_H_
