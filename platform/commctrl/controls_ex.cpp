// The class library's wrappers of the image list, the tree view and the extended combo box:
// the members that do more than send one message.
#include <cstring>
#include <map>
#include <memory>

#include "afx_controls_ex.h"

namespace {

// Wrappers made by FromHandle: one per handle, kept for the life of the program and never
// destroying the list they stand for.
std::map<HIMAGELIST, std::unique_ptr<CImageList>>& TemporaryImageLists() {
  // Allocated once and never deleted, so a CImageList with static lifetime that is destroyed at
  // program exit can still look itself up here through DeleteImageList.
  static auto* lists = new std::map<HIMAGELIST, std::unique_ptr<CImageList>>();
  return *lists;
}

}  // namespace

// ---- CImageList ----

CImageList::~CImageList() {
  DeleteImageList();
}

CImageList* CImageList::FromHandle(HIMAGELIST hImageList) {
  // A control without an image list answers null, and the list getters and setters below pass that
  // through as a null pointer.
  if (hImageList == nullptr) return nullptr;
  auto& lists = TemporaryImageLists();
  auto it = lists.find(hImageList);
  // Repeated calls for one handle give the same pointer, so callers share the wrapper and must not
  // delete it.
  if (it != lists.end()) return it->second.get();
  auto wrapper = std::make_unique<CImageList>();
  wrapper->m_hImageList = hImageList;
  // The raw pointer is taken before the move into the map, which leaves `wrapper` empty.
  CImageList* result = wrapper.get();
  lists.emplace(hImageList, std::move(wrapper));
  return result;
}

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
  // Checked before the list is made: Attach would refuse a second list, and the new one would then
  // have no owner. A size of zero or less yields a null handle, which Attach turns into FALSE.
  if (m_hImageList != nullptr) return FALSE;
  return Attach(ImageList_Create(cx, cy, nFlags, nInitial, nGrow));
}

BOOL CImageList::Attach(HIMAGELIST hImageList) {
  if (m_hImageList != nullptr || hImageList == nullptr) return FALSE;
  m_hImageList = hImageList;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  // Ownership passes to the caller; the destructor then finds a null handle and destroys nothing.
  HIMAGELIST hImageList = m_hImageList;
  m_hImageList = nullptr;
  return hImageList;
}

BOOL CImageList::DeleteImageList() {
  if (m_hImageList == nullptr) return FALSE;
  // A wrapper made by FromHandle never owns its list.
  auto& lists = TemporaryImageLists();
  auto it = lists.find(m_hImageList);
  // The handle alone does not decide: an object that owns the list may share its handle with a
  // wrapper in the map, and only the wrapper itself is refused.
  if (it != lists.end() && it->second.get() == this) return FALSE;
  // Detach clears the member first, so a second call, or the destructor after an explicit call,
  // returns FALSE without touching the list again.
  return ImageList_Destroy(Detach());
}

// ---- CTreeCtrl ----

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_TREEVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCSTR lpszItem, int nImage, int nSelectedImage,
                                UINT nState, UINT nStateMask, LPARAM lParam, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  TVINSERTSTRUCT insert{};
  insert.hParent = hParent;
  insert.hInsertAfter = hInsertAfter;
  insert.item.mask = nMask;
  // The structure also serves for reading text back, hence its non-const pointer; inserting only
  // reads the string.
  insert.item.pszText = const_cast<LPSTR>(lpszItem);
  insert.item.iImage = nImage;
  insert.item.iSelectedImage = nSelectedImage;
  insert.item.state = nState;
  insert.item.stateMask = nStateMask;
  insert.item.lParam = lParam;
  return InsertItem(&insert);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCSTR lpszItem, int nImage,
                        int nSelectedImage, UINT nState, UINT nStateMask, LPARAM lParam) {
  TVITEM item{};
  item.hItem = hItem;
  // Only the fields named in the mask are applied, so arguments outside it may hold anything.
  item.mask = nMask;
  item.pszText = const_cast<LPSTR>(lpszItem);
  item.iImage = nImage;
  item.iSelectedImage = nSelectedImage;
  item.state = nState;
  item.stateMask = nStateMask;
  item.lParam = lParam;
  return SetItem(&item);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  // Grows the buffer until the text fits with room to spare.
  for (int size = 256;; size *= 4) {
    CString text;
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    item.pszText = text.GetBuffer(size);
    item.cchTextMax = size;
    if (!GetItem(&item)) return CString();
    text.ReleaseBuffer();
    // A text that fills the buffer may have been cut. With 256 characters of room, a length of 254
    // is returned, while 255 leads to another try with 1024.
    if (text.GetLength() < size - 1) return text;
  }
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // On failure both output arguments keep their previous values.
  if (!GetItem(&item)) return FALSE;
  nImage = item.iImage;
  nSelectedImage = item.iSelectedImage;
  return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_STATE;
  item.stateMask = nStateMask;
  if (!GetItem(&item)) return 0;
  // Bits outside the requested mask are dropped; 0 means either that none of them is set or that
  // the item could not be read.
  return item.state & nStateMask;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_PARAM;
  // A failed read looks the same as an item whose stored value is 0.
  if (!GetItem(&item)) return 0;
  return static_cast<DWORD_PTR>(item.lParam);
}

CImageList* CTreeCtrl::GetImageList(UINT nImageList) const {
  return CImageList::FromHandle(
      reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, TVM_GETIMAGELIST, nImageList, 0)));
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  // A null argument takes the list away from the control. The result stands for the list set
  // before, as a non-owning wrapper and not the object originally passed in.
  HIMAGELIST hImageList = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
                  reinterpret_cast<LPARAM>(hImageList))));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO info{};
  info.pt = pt;
  HTREEITEM hItem = HitTest(&info);
  // The flags come from the same query as the item; callers that don't need them pass null.
  if (pFlags != nullptr) *pFlags = info.flags;
  return hItem;
}

// ---- CComboBoxEx ----

CComboBoxEx::~CComboBoxEx() = default;

BOOL CComboBoxEx::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(WC_COMBOBOXEXA, nullptr, dwStyle, rect, pParentWnd, nID);
}

CImageList* CComboBoxEx::SetImageList(CImageList* pImageList) {
  HIMAGELIST hImageList = pImageList != nullptr ? pImageList->GetSafeHandle() : nullptr;
  return CImageList::FromHandle(reinterpret_cast<HIMAGELIST>(
      SendMessage(CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(hImageList))));
}

CImageList* CComboBoxEx::GetImageList() const {
  return CImageList::FromHandle(
      reinterpret_cast<HIMAGELIST>(::SendMessageA(m_hWnd, CBEM_GETIMAGELIST, 0, 0)));
}
