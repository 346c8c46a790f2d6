// The class library's wrappers of the common controls the folder picker uses: CImageList over
// an image list handle, CTreeCtrl over the tree view and CComboBoxEx over the extended combo
// box. Each member sends the control's message, as the class library does.
#ifndef TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_AFX_CONTROLS_EX_H_
#define TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_AFX_CONTROLS_EX_H_

#include "afx_win.h"
#include "win32_commctrl.h"

class CImageList : public CObject {
 public:
  CImageList() = default;
  // Destroys the image list it still holds: Detach first a list that belongs to someone else.
  ~CImageList() override;
  // Copies are forbidden because two wrappers holding one handle would each destroy the same list.
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // A wrapper for a handle that never destroys it; it stays valid while the program runs.
  static CImageList* FromHandle(HIMAGELIST hImageList);

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // Takes the handle into this wrapper (which must be empty); TRUE when it is not null.
  BOOL Attach(HIMAGELIST hImageList);
  // Gives the handle back without destroying the list; the wrapper is then empty.
  HIMAGELIST Detach();
  BOOL DeleteImageList();
  // Only lends the handle: the wrapper still holds it and will destroy it, so the borrower must
  // not. Null while the wrapper is empty.
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }

  COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
  int Add(HICON hIcon) { return ImageList_AddIcon(m_hImageList, hIcon); }
  int Replace(int nImage, HICON hIcon) {
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
  }

  // Null means empty. The destructor acts on whatever is here, so overwriting it directly would
  // lose the previous list without destroying it.
  HIMAGELIST m_hImageList = nullptr;
};

class CTreeCtrl : public CWnd {
 public:
  CTreeCtrl() = default;
  ~CTreeCtrl() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
    return reinterpret_cast<HTREEITEM>(
        SendMessage(TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
  }
  // nMask decides which of the other values are used; an argument whose TVIF_ bit is missing is
  // ignored, whatever it holds.
  HTREEITEM InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                       UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
  HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST) {
    // With TVIF_TEXT alone the zeros are placeholders: they do not ask for image 0 or clear any
    // state.
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
  }
  HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage,
                       HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST) {
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage,
                      0, 0, 0, hParent, hInsertAfter);
  }
  // Takes the item's whole subtree with it, so handles kept to any descendant are invalid
  // afterwards.
  BOOL DeleteItem(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  BOOL Expand(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
  }

  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_hWnd, TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const {
    return GetNextItem(hItem, TVGN_NEXTVISIBLE);
  }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

  BOOL Select(HTREEITEM hItem, UINT nCode) {
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
  }
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }

  BOOL GetItem(TVITEM* pItem) const {
    return static_cast<BOOL>(
        ::SendMessageA(m_hWnd, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(TVITEM* pItem) {
    return static_cast<BOOL>(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
               UINT nState, UINT nStateMask, LPARAM lParam);
  CString GetItemText(HTREEITEM hItem) const;
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0,
                   0);
  }
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
  }
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, static_cast<LPARAM>(dwData));
  }

  // The image list the tree shows (a wrapper that never destroys it), or null.
  CImageList* GetImageList(UINT nImageList) const;
  // Gives the tree `pImageList` (null: none); returns the previous list's wrapper, or null.
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);

  UINT GetCount() const { return static_cast<UINT>(::SendMessageA(m_hWnd, TVM_GETCOUNT, 0, 0)); }
  UINT GetVisibleCount() const {
    return static_cast<UINT>(::SendMessageA(m_hWnd, TVM_GETVISIBLECOUNT, 0, 0));
  }
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return reinterpret_cast<HTREEITEM>(
        ::SendMessageA(m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  BOOL EnsureVisible(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem)));
  }
  BOOL SortChildren(HTREEITEM hItem) {
    return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem)));
  }
};

class CComboBoxEx : public CComboBox {
 public:
  CComboBoxEx() = default;
  ~CComboBoxEx() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // The index of the new entry, or -1.
  int InsertItem(const COMBOBOXEXITEM* pCBItem) {
    return static_cast<int>(SendMessage(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  // The number of entries left, or CB_ERR.
  int DeleteItem(int iIndex) {
    return static_cast<int>(SendMessage(CBEM_DELETEITEM, static_cast<WPARAM>(iIndex), 0));
  }
  BOOL GetItem(COMBOBOXEXITEM* pCBItem) {
    return static_cast<BOOL>(SendMessage(CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  BOOL SetItem(const COMBOBOXEXITEM* pCBItem) {
    return static_cast<BOOL>(SendMessage(CBEM_SETITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  // Gives the control `pImageList` (null: none); returns the previous list's wrapper, or null.
  CImageList* SetImageList(CImageList* pImageList);
  CImageList* GetImageList() const;
};

#endif  // TTFREFIT_PLATFORM_INCLUDE_COMMCTRL_AFX_CONTROLS_EX_H_
