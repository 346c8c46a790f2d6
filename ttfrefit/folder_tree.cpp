#include "folder_tree.h"

#include <cstring>
#include <string>

#include "afx_file_find.h"
#include "sort_string_array.h"
#include "win32_shell.h"

namespace {

// Whether the last character (not merely the last byte: a double-byte character may end in
// 0x5C) is a backslash.
bool EndsWithBackslash(LPCSTR psz) {
  bool last_is_backslash = false;
  for (const char* p = psz; *p;) {
    const int n = refit::platform::MbcsCharLength(p);
    last_is_backslash = n == 1 && *p == '\\';
    p += n;
  }
  return last_is_backslash;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFolderTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemExpanded)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnDblClk)
ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
END_MESSAGE_MAP()

CFolderTree::CFolderTree() : m_bShowFiles(FALSE) {}

CFolderTree::~CFolderTree() {
  // The system image list belongs to the whole process: let go of it, never destroy it.
  m_imageList.Detach();
}

BOOL CFolderTree::Populate(LPCSTR pszRoot, BOOL bShowFiles) {
  if (GetStyle() & TVS_EDITLABELS) ModifyStyle(TVS_EDITLABELS, 0);
  DeleteAllItems();
  if (!SetupImageList()) return FALSE;
  m_bShowFiles = bShowFiles;
  if (pszRoot == nullptr || *pszRoot == '\0') {
    InsertRootItem();
    m_strRoot = "";
    return TRUE;
  }
  m_strRoot = pszRoot;
  if (!EndsWithBackslash(m_strRoot)) m_strRoot += '\\';
  // The top item is not expanded: its children are in place for when the user expands it.
  HTREEITEM hTop = InsertPathItem(TVI_ROOT, m_strRoot);
  if (hTop != nullptr) AddChildren(hTop, pszRoot);
  return TRUE;
}

BOOL CFolderTree::SetupImageList() {
  if (GetImageList(TVSIL_NORMAL) != nullptr) m_imageList.Detach();
  SHFILEINFO sfi{};
  HIMAGELIST hImageList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA("C:\\", 0, &sfi, sizeof sfi, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  if (hImageList == nullptr) {
    m_strError = "Cannot retrieve the Handle of SystemImageList!";
    return FALSE;
  }
  m_imageList.Attach(hImageList);
  SetImageList(&m_imageList, TVSIL_NORMAL);
  return TRUE;
}

BOOL CFolderTree::InsertRootItem() {
  DeleteAllItems();
  HTREEITEM hTop = InsertPathItem(TVI_ROOT, m_strLastPath);
  if (hTop != nullptr && HasSubItems(m_strLastPath)) AddPlaceholder(hTop);
  return TRUE;
}

void CFolderTree::AddChildren(HTREEITEM hParent, LPCSTR pszPath) {
  CString strPattern = pszPath;
  if (!EndsWithBackslash(strPattern)) strPattern += '\\';
  strPattern += "*.*";

  // Only the directory bit is looked at: hidden and system folders are listed too.
  CSortStringArray arrFolders;
  CSortStringArray arrFiles;
  CFileFind finder;
  BOOL bMore = finder.FindFile(strPattern);
  while (bMore) {
    bMore = finder.FindNextFile();
    if (finder.IsDirectory()) {
      if (!finder.IsDots()) arrFolders.Add(finder.GetFilePath());
    } else if (m_bShowFiles) {
      arrFiles.Add(finder.GetFilePath());
    }
  }
  finder.Close();

  arrFolders.Sort();
  SetRedraw(FALSE);
  BeginWaitCursor();
  for (INT_PTR i = 0; i < arrFolders.GetSize(); ++i) {
    HTREEITEM hItem = InsertPathItem(hParent, arrFolders[i], FILE_ATTRIBUTE_DIRECTORY);
    if (hItem != nullptr && HasSubItems(arrFolders[i])) AddPlaceholder(hItem);
  }
  if (m_bShowFiles) {
    arrFiles.Sort();
    for (INT_PTR i = 0; i < arrFiles.GetSize(); ++i) {
      InsertPathItem(hParent, arrFiles[i], FILE_ATTRIBUTE_NORMAL);
    }
  }
  SetRedraw(TRUE);
  EndWaitCursor();
}

HTREEITEM CFolderTree::InsertPathItem(HTREEITEM hParent, LPCSTR pszPath) {
  return InsertPathItem(hParent, pszPath, 0);
}

HTREEITEM CFolderTree::InsertPathItem(HTREEITEM hParent, LPCSTR pszPath, DWORD dwListedAttributes) {
  CString strPath = pszPath;
  if (!EndsWithBackslash(strPath)) strPath += '\\';

  // Only the icon indices are kept: they point into the shared system image list. An entry of
  // a listing has its attributes already, so the shell need not look at the disk for them.
  const UINT uFrom = dwListedAttributes != 0 ? SHGFI_USEFILEATTRIBUTES : 0;
  SHFILEINFO sfi{};
  const DWORD_PTR bIcon = SHGetFileInfoA(strPath, dwListedAttributes, &sfi, sizeof sfi,
                                         SHGFI_ICON | SHGFI_SMALLICON | uFrom);
  const int nImage = sfi.iIcon;
  if (sfi.hIcon != nullptr) DestroyIcon(sfi.hIcon);
  SHFILEINFO sfiOpen{};
  const DWORD_PTR bOpenIcon = SHGetFileInfoA(strPath, dwListedAttributes, &sfiOpen, sizeof sfiOpen,
                                             SHGFI_ICON | SHGFI_SMALLICON | SHGFI_OPENICON | uFrom);
  const int nSelectedImage = sfiOpen.iIcon;
  if (sfiOpen.hIcon != nullptr) DestroyIcon(sfiOpen.hIcon);
  if (bIcon == 0 || bOpenIcon == 0) {
    m_strError = "Error Gettting SystemFileInfo!";
    return nullptr;
  }

  strPath = strPath.Left(strPath.GetLength() - 1);
  CString strText = hParent == TVI_ROOT ? strPath : CString(GetLastComponent(strPath));
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, strText, nImage, nSelectedImage, 0,
                    0, 0, hParent, TVI_LAST);
}

LPCSTR CFolderTree::GetLastComponent(LPCSTR pszPath) {
  // One buffer for all trees and calls; the result is valid until the next call.
  static CString s_strComponent;
  s_strComponent = pszPath;
  if (EndsWithBackslash(s_strComponent)) {
    s_strComponent = s_strComponent.Left(s_strComponent.GetLength() - 1);
  }
  const int nSlash = s_strComponent.ReverseFind('\\');
  if (nSlash >= 0) s_strComponent = s_strComponent.Mid(nSlash + 1);
  return s_strComponent;
}

BOOL CFolderTree::HasSubItems(LPCSTR pszPath) {
  if (!m_bShowFiles) {
    // Only a subfolder counts: the shell knows that from one look into the folder, which stops
    // at the first one, where a search would list and describe every entry. The folder is the
    // one the search below would look in ("c:" is the root of c:).
    CString strFolder = pszPath;
    if (!EndsWithBackslash(strFolder)) strFolder += '\\';
    SHFILEINFO sfi{};
    sfi.dwAttributes = SFGAO_HASSUBFOLDER;
    if (SHGetFileInfoA(strFolder, 0, &sfi, sizeof sfi, SHGFI_ATTRIBUTES | SHGFI_ATTR_SPECIFIED) ==
        0) {
      return FALSE;
    }
    return (sfi.dwAttributes & SFGAO_HASSUBFOLDER) != 0;
  }
  CString strPattern = pszPath;
  strPattern += EndsWithBackslash(pszPath) ? "*.*" : "\\*.*";
  CFileFind finder;
  BOOL bMore = finder.FindFile(strPattern);
  while (bMore) {
    bMore = finder.FindNextFile();
    if (finder.IsDirectory()) {
      if (!finder.IsDots()) return TRUE;
    } else if (m_bShowFiles && !finder.IsHidden()) {
      return TRUE;
    }
  }
  return FALSE;
}

void CFolderTree::ExpandItem(HTREEITEM hItem, UINT nAction) {
  if (nAction != TVE_EXPAND) return;
  DeleteChildren(hItem);
  AddChildren(hItem, GetItemPath(hItem));
  DeleteSiblings(hItem);
  ShowOpenImage(hItem);
}

HTREEITEM CFolderTree::FindChild(HTREEITEM hParent, LPCSTR pszText) {
  for (HTREEITEM hChild = GetChildItem(hParent); hChild != nullptr;
       hChild = GetNextSiblingItem(hChild)) {
    CString strText = GetItemText(hChild);
    strText.MakeUpper();
    if (std::strcmp(strText, pszText) == 0) return hChild;
  }
  return nullptr;
}

BOOL CFolderTree::IsValidPath(LPCSTR pszPath) {
  CString strPath = pszPath;
  strPath.MakeUpper();
  strPath.TrimRight('\\');
  for (HTREEITEM hTop = GetChildItem(TVI_ROOT); hTop != nullptr; hTop = GetNextSiblingItem(hTop)) {
    CString strText = GetItemText(hTop);
    strText.MakeUpper();
    if (std::strncmp(strPath, strText, static_cast<std::size_t>(strText.GetLength())) == 0) {
      // Every existing folder, and the root of every ready drive, answers to the null device.
      strPath += "\\nul";
      CFileFind finder;
      return finder.FindFile(strPath);
    }
  }
  return FALSE;
}

void CFolderTree::DeleteSiblings(HTREEITEM hItem) {
  HTREEITEM hSibling;
  while ((hSibling = GetPrevSiblingItem(hItem)) != nullptr) DeleteItem(hSibling);
  while ((hSibling = GetNextSiblingItem(hItem)) != nullptr) DeleteItem(hSibling);
}

BOOL CFolderTree::SelectPath(LPCSTR pszPath) {
  m_strLastPath = pszPath;
  if (!IsValidPath(pszPath)) return FALSE;

  // The components are upper-cased with the same multibyte-aware rule that FindChild applies to
  // the item texts, and split at backslashes that are characters of their own, so folder names
  // with double-byte characters are found like any other.
  std::string strPath = pszPath != nullptr ? pszPath : "";
  refit::platform::MbcsUpperInPlace(strPath.data(), strPath.size());
  if (!EndsWithBackslash(strPath.c_str())) strPath += '\\';

  HTREEITEM hParent = TVI_ROOT;
  HTREEITEM hItem = nullptr;
  bool bFound = true;
  std::size_t nStart = 0;
  for (std::size_t i = 0; i < strPath.size();) {
    const int n = refit::platform::MbcsCharLength(strPath.c_str() + i);
    if (n == 1 && strPath[i] == '\\') {
      const std::string strComponent = strPath.substr(nStart, i - nStart);
      nStart = i + 1;
      // Expansions below switch redrawing back on; keep it off for the whole walk.
      SetRedraw(FALSE);
      hItem = FindChild(hParent, strComponent.c_str());
      if (hItem == nullptr) {
        bFound = false;
        break;
      }
      if (GetItemState(hItem, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) {
        // A tree view notifies only the first expansion of an item: reset it so that expanding
        // it again rereads its children from disk.
        Expand(hItem, TVE_EXPAND);
        Expand(hItem, TVE_COLLAPSE | TVE_COLLAPSERESET);
        AddPlaceholder(hItem);
        Expand(hItem, TVE_EXPAND);
      } else {
        Expand(hItem, TVE_EXPAND);
      }
      hParent = hItem;
    }
    i += static_cast<std::size_t>(n);
  }

  BOOL bResult = FALSE;
  if (bFound && hItem != nullptr) {
    SelectItem(hItem);
    bResult = TRUE;
  }
  SetRedraw(TRUE);
  return bResult;
}

CString CFolderTree::GetItemPath(HTREEITEM hItem) {
  CString strPath;
  while (hItem != nullptr) {
    strPath = GetItemText(hItem) + "\\" + strPath;
    hItem = GetParentItem(hItem);
  }
  strPath.TrimRight('\\');
  return strPath;
}

void CFolderTree::OnItemExpanded(NMHDR* pNMHDR, LRESULT* pResult) {
  const NM_TREEVIEW* pNMTreeView = reinterpret_cast<const NM_TREEVIEW*>(pNMHDR);
  const HTREEITEM hItem = pNMTreeView->itemNew.hItem;
  if (pNMTreeView->itemNew.state & TVIS_EXPANDED) {
    ExpandItem(hItem, TVE_EXPAND);
  } else {
    // Collapsed: forget the children, so that expanding it again rereads the disk.
    DeleteChildren(hItem);
    AddPlaceholder(hItem);
  }
  *pResult = 0;
}

void CFolderTree::OnDblClk(NMHDR* pNMHDR, LRESULT* pResult) {
  (void)pNMHDR;
  (void)pResult;  // left at 0: the tree view then toggles the item as usual
  HTREEITEM hItem = GetSelectedItem();
  if (hItem == nullptr) return;
  DeleteSiblings(hItem);
  ShowOpenImage(hItem);
}

void CFolderTree::OnClick(NMHDR* pNMHDR, LRESULT* pResult) {
  (void)pNMHDR;
  (void)pResult;
}

void CFolderTree::AddPlaceholder(HTREEITEM hParent) {
  InsertItem("", 0, 0, hParent, TVI_LAST);
}

void CFolderTree::DeleteChildren(HTREEITEM hItem) {
  HTREEITEM hChild;
  while ((hChild = GetChildItem(hItem)) != nullptr) {
    if (!DeleteItem(hChild)) break;
  }
}

void CFolderTree::ShowOpenImage(HTREEITEM hItem) {
  TVITEM item{};
  item.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  item.hItem = hItem;
  if (!GetItem(&item)) return;
  item.iImage = item.iSelectedImage;
  SetItem(&item);
}
