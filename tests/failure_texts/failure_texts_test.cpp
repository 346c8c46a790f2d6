// The mapping from the engine's outcome to what the dialog programs tell a user, and the warning
// box's list. Compiled in the programs' code page, like the library, so the literals compare as
// the programs see them.
#include "failure_texts/failure_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace refit::failure_texts {
namespace {

using engine::FailureKind;
using engine::NameAction;
using engine::RepairOutcome;

RepairOutcome Failed(FailureKind kind, std::string error) {
  RepairOutcome outcome;
  outcome.ok = false;
  outcome.failure = kind;
  outcome.error = std::move(error);
  return outcome;
}

RepairOutcome Done(NameAction action) {
  RepairOutcome outcome;
  outcome.ok = true;
  outcome.opened = true;
  outcome.name_action = action;
  return outcome;
}

// Every kind of failure has a reason of its own, in Chinese: no English from the engine leaks
// into it, and no two kinds read alike.
TEST(FailureTextsMapping, EveryFailureKindHasItsOwnChineseReason) {
  const FailureKind kinds[] = {
      FailureKind::kCannotOpen,     FailureKind::kReadOnly,
      FailureKind::kNotRegularFile, FailureKind::kNotAFont,
      FailureKind::kCollection,     FailureKind::kDamaged,
      FailureKind::kReadError,      FailureKind::kWriteError,
      FailureKind::kBusy,           FailureKind::kChangedDuringRepair,
      FailureKind::kOutOfMemory,
  };
  std::set<std::string> seen;
  for (FailureKind kind : kinds) {
    const RepairOutcome outcome = Failed(kind, "table directory record 0 runs past the end");
    const std::string reason = NotUpgradedReason(outcome);
    SCOPED_TRACE(std::string(engine::FailureKindName(kind)));
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("table"), std::string::npos) << reason;
    EXPECT_TRUE(static_cast<unsigned char>(reason[0]) >= 0x80) << reason;
    EXPECT_TRUE(seen.insert(reason).second) << "shared by two kinds: " << reason;
    EXPECT_EQ(EngineDetail(outcome), "table directory record 0 runs past the end");
  }
  EXPECT_EQ(NotUpgradedReason(Failed(FailureKind::kNotAFont, "not a TrueType font")),
            "文件不是 TrueType 字库");
  EXPECT_EQ(NotUpgradedReason(Failed(FailureKind::kReadOnly, "Permission denied")),
            "文件是只读的或无权修改，请先去掉只读属性");
}

// A brand font the engine left alone on purpose is not upgraded either, and says why; a font
// without the brand word, or one already right or repaired, is not listed.
TEST(FailureTextsMapping, BrandFontsLeftAloneAreListedOthersAreNot) {
  struct Case {
    NameAction action;
    bool listed;
  };
  const Case cases[] = {
      {NameAction::kGapBeforeStrings, true},
      {NameAction::kNotBackToBack, true},
      {NameAction::kRepackWouldOverflow, true},
      {NameAction::kStorageStartTooFar, true},
      {NameAction::kNoBrand, false},
      {NameAction::kNoNameTable, false},
      {NameAction::kAlreadyStandard, false},
      {NameAction::kRebased, false},
      {NameAction::kRepacked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::NameActionName(c.action)));
    EXPECT_EQ(!NotUpgradedReason(Done(c.action)).empty(), c.listed);
  }
  EXPECT_EQ(NotUpgradedReason(Done(NameAction::kGapBeforeStrings)),
            "名称表的字符串不是紧密排列的，本程序不能安全地修改；请用 ttfrefit 升级");
  // The detail names what the engine did, for a support call.
  EXPECT_NE(EngineDetail(Done(NameAction::kNotBackToBack)).find("back to back"), std::string::npos);
}

TEST(FailureTextsList, ListsPathsReasonsAndDetailsAndCountsBeyondTheLimit) {
  NotUpgradedList list;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.Text(), "");
  EXPECT_FALSE(list.Add("C:\\fonts\\plain.ttf", Done(NameAction::kNoBrand)));
  EXPECT_TRUE(list.Add("C:\\fonts\\a.ttf", Failed(FailureKind::kNotAFont, "not a font: x")));
  EXPECT_TRUE(list.Add("C:\\fonts\\b.ttf", Done(NameAction::kGapBeforeStrings)));
  EXPECT_EQ(list.count(), 2);
  const std::string text = list.Text();
  EXPECT_EQ(
      text.rfind("以下 2 个文件未能升级，文件保持原样：\n\nC:\\fonts\\a.ttf（文件不是 TrueType "
                 "字库）\n    not a font: x\nC:\\fonts\\b.ttf（名称表",
                 0),
      0u)
      << text;
  EXPECT_EQ(text.find("plain.ttf"), std::string::npos);

  for (int i = 0; i < 30; ++i) {
    list.Add("C:\\many\\" + std::to_string(i) + ".ttf", Failed(FailureKind::kDamaged, "bad"));
  }
  const std::string many = list.Text();
  EXPECT_NE(many.find("以下 32 个文件未能升级"), std::string::npos);
  EXPECT_NE(many.find("C:\\many\\17.ttf"), std::string::npos);
  EXPECT_EQ(many.find("C:\\many\\18.ttf"), std::string::npos) << "only 20 by name";
  EXPECT_EQ(many.substr(many.size() - std::string("……另有 12 个文件未能升级。").size()),
            "……另有 12 个文件未能升级。");
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.Text(), "");
}

// A long detail comes as lines that each fit the message box's width with their indent, so
// that no line of it wraps back to the left margin; read together they are the detail. A word
// too long for a line stays whole on a line of its own.
TEST(FailureTextsList, ALongDetailIsIndentedOnEveryLine) {
  const std::string long_word(70, 'x');
  const std::vector<std::string> details = {
      "the naming table's string storage starts past the end of the table, 4096 bytes beyond "
      "it, so its records cannot be rewritten in place without losing strings",
      "cannot open C:\\字库\\很长的文件夹名字\\雁丘字库文件 for update: the file is locked "
      "by another program",
      "short " + long_word + " end"};
  for (const std::string& detail : details) {
    NotUpgradedList list;
    ASSERT_TRUE(list.Add("C:\\fonts\\a.ttf", Failed(FailureKind::kDamaged, detail)));
    const std::string text = list.Text();
    const std::string head = "C:\\fonts\\a.ttf（文件已损坏，本程序不能安全地修改）\n";
    const std::size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    std::string joined;
    std::size_t lines = 0;
    std::size_t pos = at + head.size();
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(pos, end - pos);
      ++lines;
      EXPECT_EQ(line.rfind("    ", 0), 0u) << line;
      EXPECT_NE(line[4], ' ') << line;
      if (line.find(long_word) == std::string::npos) {
        EXPECT_LE(line.size(), 60u) << line;
      }
      joined += (joined.empty() ? "" : " ") + line.substr(4);
      pos = end + 1;
    }
    EXPECT_GT(lines, 1u) << text;
    EXPECT_EQ(joined, detail);
  }
}

}  // namespace
}  // namespace refit::failure_texts
