#include "engine/win32/folder_listing.h"

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

#include "engine/win32/win32_file.h"

namespace refit::engine::win32 {
namespace {

// fontrefit.exe's workers share the listings: one section guards them.
struct Section {
  Section() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};
Section g_section;

class Locked {
 public:
  Locked() { EnterCriticalSection(&g_section.section); }
  ~Locked() { LeaveCriticalSection(&g_section.section); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

struct Entry {
  std::string spelled;  // as it was listed: a long name or a short one
  std::string stored;   // the long name
};

struct Listing {
  std::string folder;
  // By the name's key (see KeyOf): a file is under its long name and its short name.
  std::map<std::wstring, std::vector<Entry>> names;
  unsigned long long used = 0;
};

// A run goes through its list folder by folder: the last few listings are kept.
constexpr std::size_t kKeptListings = 16;

volatile LONG g_sharing = 0;
std::vector<Listing> g_listings;
unsigned long long g_clock = 0;

// A name as Windows compares names: in upper case, by the system's table, without the
// linguistic rules of a language. Empty when the name is not text in the ANSI code page.
std::wstring KeyOf(const std::string& name) {
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  std::wstring upper(wide.size(), L'\0');
  if (LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                   length) != length) {
    return wide;
  }
  return upper;
}

void Add(Listing& listing, const std::string& spelled, const std::string& stored) {
  const std::wstring key = KeyOf(spelled);
  if (!key.empty()) listing.names[key].push_back({spelled, stored});
}

// The listing of `folder`, made when first asked for; null when the folder cannot be listed.
// Called with the section held.
Listing* ListingOf(const std::string& folder) {
  for (Listing& listing : g_listings) {
    if (listing.folder == folder) {
      listing.used = ++g_clock;
      return &listing;
    }
  }
  WIN32_FIND_DATAA data;
  const HANDLE find = FindFirstFileA(JoinPath(folder, "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  Listing listing;
  listing.folder = folder;
  listing.used = ++g_clock;
  do {
    Add(listing, data.cFileName, data.cFileName);
    if (data.cAlternateFileName[0] != '\0') Add(listing, data.cAlternateFileName, data.cFileName);
  } while (FindNextFileA(find, &data));
  const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  if (!whole) return nullptr;
  if (g_listings.size() >= kKeptListings) {
    std::size_t oldest = 0;
    for (std::size_t i = 1; i < g_listings.size(); ++i) {
      if (g_listings[i].used < g_listings[oldest].used) oldest = i;
    }
    g_listings.erase(g_listings.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  g_listings.push_back(std::move(listing));
  return &g_listings.back();
}

}  // namespace

void SetSharing(bool share) {
  Locked locked;
  InterlockedExchange(&g_sharing, share ? 1 : 0);
  if (!share) g_listings.clear();
}

bool Sharing() {
  return g_sharing != 0;
}

Listed LookUp(const std::string& folder, const std::string& name) {
  if (!Sharing()) return Listed::kUnknown;
  const std::wstring key = KeyOf(name);
  if (key.empty()) return Listed::kUnknown;
  Locked locked;
  const Listing* listing = ListingOf(folder);
  if (listing == nullptr) return Listed::kUnknown;
  return listing->names.count(key) != 0 ? Listed::kPresent : Listed::kAbsent;
}

bool StoredName(const std::string& folder, const std::string& name, std::string& stored) {
  if (!Sharing()) return false;
  const std::wstring key = KeyOf(name);
  if (key.empty()) return false;
  Locked locked;
  const Listing* listing = ListingOf(folder);
  if (listing == nullptr) return false;
  const auto found = listing->names.find(key);
  if (found == listing->names.end()) return false;
  // The name as given when it was listed so; else the one file it can name.
  for (const Entry& entry : found->second) {
    if (entry.spelled == name) {
      stored = entry.stored;
      return true;
    }
  }
  for (const Entry& entry : found->second) {
    if (entry.stored != found->second.front().stored) return false;
  }
  stored = found->second.front().stored;
  return true;
}

void NoteMade(const std::string& folder, const std::string& name) {
  if (!Sharing()) return;
  Locked locked;
  for (Listing& listing : g_listings) {
    if (listing.folder == folder) Add(listing, name, name);
  }
}

void NoteRemoved(const std::string& folder, const std::string& name) {
  if (!Sharing()) return;
  const std::wstring key = KeyOf(name);
  Locked locked;
  for (Listing& listing : g_listings) {
    if (listing.folder == folder) listing.names.erase(key);
  }
}

}  // namespace refit::engine::win32
