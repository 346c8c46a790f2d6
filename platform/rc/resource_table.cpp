// The table of registered resource modules and the lookups over it.
#include "resource_table.h"

#include <algorithm>
#include <cctype>

namespace refit::platform::res {

namespace {

// Constructed on first use, so that generated sources may register during static
// initialisation in any order.
std::vector<const ResourceModule*>& Modules() {
  // The function-local static is built on the first call and shared by every later one, so the
  // lookups and the registration functions all work on the same vector. It holds borrowed
  // pointers: a module must stay alive until it is unregistered.
  static std::vector<const ResourceModule*> modules;
  return modules;
}

// Compares without regard to case, byte by byte. The sizes are compared first because this form of
// std::equal takes no end for `b` and would read past a shorter one.
bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The first resource that `matches` in registration order, preferring one of `language`.
template <typename T, typename Member, typename Matches>
const T* Find(Member member, WORD language, Matches matches) {
  // A match in another language is remembered here while the search goes on. With a French entry
  // registered before an English one, a search for English returns the English entry, and a search
  // for German returns the French one.
  const T* fallback = nullptr;
  for (const ResourceModule* module : Modules()) {
    for (const T& resource : module->*member) {
      if (!matches(resource)) continue;
      // A neutral request has no preference, so it ends at the first match.
      if (language == kLanguageNeutral || resource.language == language) return &resource;
      if (fallback == nullptr) fallback = &resource;
    }
  }
  return fallback;
}

}  // namespace

const VersionString* VersionInfo::FindString(std::string_view key) const {
  for (const VersionStringTable& table : string_tables) {
    for (const VersionString& s : table.strings) {
      if (s.key == key) return &s;
    }
  }
  return nullptr;
}

void RegisterModule(const ResourceModule* module) {
  std::vector<const ResourceModule*>& modules = Modules();
  // Registering a module again changes nothing: it keeps its first place, and so its precedence in
  // the lookups.
  if (std::find(modules.begin(), modules.end(), module) == modules.end()) {
    modules.push_back(module);
  }
}

void UnregisterModule(const ResourceModule* module) {
  std::vector<const ResourceModule*>& modules = Modules();
  // Removing keeps the order of the remaining modules, and does nothing for a module that is not
  // in the table.
  modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
}

const std::vector<const ResourceModule*>& RegisteredModules() {
  return Modules();
}

const DialogTemplate* FindDialogTemplate(int id, WORD language) {
  return Find<DialogTemplate>(&ResourceModule::dialogs, language, [&](const DialogTemplate& d) {
    // A numeric lookup must leave out named dialogs, whose `id` does not identify them.
    return d.name.empty() && d.id == id;
  });
}

const DialogTemplate* FindDialogTemplate(std::string_view name, WORD language) {
  return Find<DialogTemplate>(&ResourceModule::dialogs, language, [&](const DialogTemplate& d) {
    return !d.name.empty() && NamesEqual(d.name, name);
  });
}

const std::string* FindString(UINT id, WORD language) {
  const StringEntry* entry = Find<StringEntry>(&ResourceModule::strings, language,
                                               [&](const StringEntry& s) { return s.id == id; });
  // The result points into the registered module's own entry, so it is valid only as long as that
  // module's data.
  return entry == nullptr ? nullptr : &entry->text;
}

const IconResource* FindIcon(int id, WORD language) {
  return Find<IconResource>(&ResourceModule::icons, language, [&](const IconResource& icon) {
    return icon.name.empty() && icon.id == id;
  });
}

const IconResource* FindIcon(std::string_view name, WORD language) {
  return Find<IconResource>(&ResourceModule::icons, language, [&](const IconResource& icon) {
    return !icon.name.empty() && NamesEqual(icon.name, name);
  });
}

const VersionInfo* GetVersionInfo() {
  for (const ResourceModule* module : Modules()) {
    // The first registered module that has version data wins; language plays no part here.
    if (module->version) return &*module->version;
  }
  return nullptr;
}

}  // namespace refit::platform::res
