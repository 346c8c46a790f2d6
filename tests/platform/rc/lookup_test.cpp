// Lookups over registered modules: registration order, language preference, names, absence.
#include <gtest/gtest.h>

#include "resource_table.h"

namespace refit::platform::res {
namespace {

// Only id, language and caption are set here. A template that is found by name gets its name
// afterwards.
DialogTemplate Dialog(int id, WORD language, const char* caption) {
  DialogTemplate d;
  d.id = id;
  d.language = language;
  d.caption = caption;
  return d;
}

class RcLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    first_.name = "first";
    first_.dialogs = {Dialog(7001, kLanguageEnglishUs, "first en"),
                      Dialog(7002, kLanguageEnglishUs, "only en")};
    // Id 0 marks a template that has only a name, so a lookup of id 0 must not return it.
    DialogTemplate named = Dialog(0, kLanguageNeutral, "named");
    named.name = "IDD_NAMED";
    first_.dialogs.push_back(named);
    first_.strings = {StringEntry{7001, kLanguageEnglishUs, "hello"}};
    IconResource icon;
    icon.name = "IDR_PICTURE";
    icon.width = 32;
    first_.icons = {icon};

    second_.name = "second";
    second_.dialogs = {Dialog(7001, kLanguageChinesePrc, "second zh")};
    second_.strings = {StringEntry{7001, kLanguageChinesePrc, "\xC4\xE3\xBA\xC3"}};
    VersionInfo version;
    // The key spells language and code page in hex: 0804, then 04B0, which is 1200.
    version.string_tables = {
        VersionStringTable{"080404B0", 0x0804, 1200, {{"ProductName", "p", u"p"}}}};
    second_.version = version;

    // Order matters: id 7001 exists in both modules, and a lookup without a language must reach
    // first_ before second_.
    RegisterModule(&first_);
    RegisterModule(&second_);
  }
  // The idempotence test has already removed first_ by now, so UnregisterModule has to accept a
  // module that is not registered.
  void TearDown() override {
    UnregisterModule(&first_);
    UnregisterModule(&second_);
  }

  // Lookups return pointers into these objects, so they must stay alive and in place while
  // registered.
  ResourceModule first_;
  ResourceModule second_;
};

TEST_F(RcLookup, FirstRegisteredWinsUnlessALanguageIsAsked) {
  ASSERT_NE(FindDialogTemplate(7001), nullptr);
  EXPECT_EQ(FindDialogTemplate(7001)->caption, "first en");
  EXPECT_EQ(FindDialogTemplate(7001, kLanguageChinesePrc)->caption, "second zh");
  EXPECT_EQ(FindDialogTemplate(7001, kLanguageEnglishUs)->caption, "first en");
  // A resource in another language stands in when the asked one is missing.
  ASSERT_NE(FindDialogTemplate(7002, kLanguageChinesePrc), nullptr);
  EXPECT_EQ(FindDialogTemplate(7002, kLanguageChinesePrc)->caption, "only en");
  EXPECT_EQ(*FindString(7001), "hello");
  EXPECT_EQ(*FindString(7001, kLanguageChinesePrc), "\xC4\xE3\xBA\xC3");
}

TEST_F(RcLookup, NamesCompareWithoutCaseAndNeverMatchIds) {
  ASSERT_NE(FindDialogTemplate("idd_named"), nullptr);
  EXPECT_EQ(FindDialogTemplate("idd_named")->caption, "named");
  EXPECT_EQ(FindDialogTemplate(0), nullptr);  // the named template has no id
  ASSERT_NE(FindIcon("Idr_Picture"), nullptr);
  EXPECT_EQ(FindIcon("Idr_Picture")->width, 32);
  EXPECT_EQ(FindIcon("IDR_OTHER"), nullptr);
}

TEST_F(RcLookup, MissingResourcesAreNull) {
  EXPECT_EQ(FindDialogTemplate(6999), nullptr);
  EXPECT_EQ(FindString(6999), nullptr);
  EXPECT_EQ(FindIcon(6999), nullptr);
}

TEST_F(RcLookup, RegistrationIsIdempotentAndUndone) {
  // The program's own module is registered too, so the test compares sizes with a starting count,
  // not with a fixed number.
  const std::size_t before = RegisteredModules().size();
  RegisterModule(&first_);
  EXPECT_EQ(RegisteredModules().size(), before);
  UnregisterModule(&first_);
  EXPECT_EQ(RegisteredModules().size(), before - 1);
  // With first_ gone, 7001 falls through to second_, while 7002, which only first_ held, is no
  // longer found.
  EXPECT_EQ(FindDialogTemplate(7001)->caption, "second zh");
  EXPECT_EQ(FindDialogTemplate(7002), nullptr);
}

TEST_F(RcLookup, VersionInfoOfTheFirstModuleThatHasOne) {
  // The test program's own script module is registered first and has a version block too.
  const ResourceModule* own = RegisteredModules().front();
  ASSERT_EQ(own->name, "sample");
  EXPECT_EQ(GetVersionInfo(), &*own->version);
  UnregisterModule(own);
  const VersionInfo* v = GetVersionInfo();
  // The module goes back before the assertions, because a failing ASSERT leaves the test at once
  // and would keep it unregistered for later tests.
  RegisterModule(own);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v, &*second_.version);  // first_ has none
  EXPECT_EQ(v->FindString("ProductName")->value, "p");
}

}  // namespace
}  // namespace refit::platform::res
