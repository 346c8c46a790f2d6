// CFolderTree: a tree view that shows the folders below one top-level item (a drive root or a
// given folder) with the shell's small icons. A folder's subfolders are read from disk when it is
// expanded, and expanding a folder removes its siblings, so the tree holds the chain from the top
// item down to the folder being browsed plus that folder's children. SelectPath expands and
// selects a given path.
#ifndef TTFREFIT_TTFREFIT_FOLDER_TREE_H_
#define TTFREFIT_TTFREFIT_FOLDER_TREE_H_

#include "afx_controls_ex.h"
#include "afx_win.h"

class CFolderTree : public CTreeCtrl {
 public:
  CFolderTree();
  ~CFolderTree() override;

  // Clears the tree and builds its top-level item: with no root (null or empty) the path of the
  // latest SelectPath with a placeholder child when it has something to list, else the root
  // folder with its children in place. FALSE only when the system image list is unavailable.
  BOOL Populate(LPCSTR pszRoot, BOOL bShowFiles);
  // Records the path in m_strLastPath; then, when the path lies below a top-level item and
  // exists, expands each of its components from the top item down (rereading each one's
  // children) and selects the last. TRUE when the last component was found and selected.
  BOOL SelectPath(LPCSTR pszPath);
  // The full path of an item, without a trailing backslash; empty for no item.
  CString GetItemPath(HTREEITEM hItem);

  BOOL m_bShowFiles;       // files are listed after the folders of each expanded folder
  CString m_strError;      // the last failure, for a programmer's eyes
  CImageList m_imageList;  // holds the system small-icon list while the tree uses it
  CString m_strRoot;       // the root given to Populate, with a trailing backslash; or empty
  CString m_strLastPath;   // the path of the most recent SelectPath

 protected:
  BOOL SetupImageList();
  BOOL InsertRootItem();
  void AddChildren(HTREEITEM hParent, LPCSTR pszPath);
  HTREEITEM InsertPathItem(HTREEITEM hParent, LPCSTR pszPath);
  // The same for an entry of a folder listing: its icons come from the attributes the listing
  // gave (`dwListedAttributes`), without looking at the disk again.
  HTREEITEM InsertPathItem(HTREEITEM hParent, LPCSTR pszPath, DWORD dwListedAttributes);
  LPCSTR GetLastComponent(LPCSTR pszPath);
  BOOL HasSubItems(LPCSTR pszPath);
  void ExpandItem(HTREEITEM hItem, UINT nAction);
  HTREEITEM FindChild(HTREEITEM hParent, LPCSTR pszText);
  BOOL IsValidPath(LPCSTR pszPath);
  void DeleteSiblings(HTREEITEM hItem);

  afx_msg void OnItemExpanded(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnClick(NMHDR* pNMHDR, LRESULT* pResult);

  DECLARE_MESSAGE_MAP()

 private:
  // Adds the empty child that gives an unread folder its expand button.
  void AddPlaceholder(HTREEITEM hParent);
  void DeleteChildren(HTREEITEM hItem);
  // Gives an item its open-folder image (its selected image) also when it is not selected.
  void ShowOpenImage(HTREEITEM hItem);
};

#endif  // TTFREFIT_TTFREFIT_FOLDER_TREE_H_
