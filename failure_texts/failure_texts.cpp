#include "failure_texts/failure_texts.h"

#include <cstdio>

namespace refit::failure_texts {

using engine::FailureKind;
using engine::NameAction;
using engine::RepairOutcome;

namespace {

std::string FailureText(FailureKind kind) {
  switch (kind) {
    case FailureKind::kCannotOpen:
      return "无法打开文件进行修改（文件是只读的、不存在或无权访问）";
    case FailureKind::kReadOnly:
      return "文件是只读的或无权修改，请先去掉只读属性";
    case FailureKind::kNotRegularFile:
      return "这不是普通文件（是文件夹或设备）";
    case FailureKind::kNotAFont:
      return "文件不是 TrueType 字库";
    case FailureKind::kCollection:
      return "这是 TrueType 字库集（TTC），本程序不能修改";
    case FailureKind::kDamaged:
      return "文件已损坏，本程序不能安全地修改";
    case FailureKind::kReadError:
      return "读取文件时出错";
    case FailureKind::kWriteError:
      return "写入文件时出错";
    case FailureKind::kBusy:
      return "另一个程序正在升级这个文件，请稍后再试";
    case FailureKind::kChangedDuringRepair:
      return "升级时文件被别的程序改动了，请再试一次";
    case FailureKind::kOutOfMemory:
      return "内存不足";
    case FailureKind::kNone:
      break;
  }
  return "升级失败";
}

// A brand font whose naming table the engine left alone on purpose: why, or empty when the
// action is not such a case.
std::string LeftAloneText(NameAction action) {
  switch (action) {
    case NameAction::kGapBeforeStrings:
      return "名称表的字符串不是紧密排列的，本程序不能安全地修改；请用 ttfrefit 升级";
    case NameAction::kNotBackToBack:
      return "名称表的字符串是共用的或次序不对，本程序不能安全地修改；请用 ttfrefit 升级";
    case NameAction::kRepackWouldOverflow:
      return "名称表的字符串超出了表的范围，本程序不能安全地修改；请用 ttfrefit 升级";
    case NameAction::kStorageStartTooFar:
      return "名称表的记录太多（超过 5460 条），无法修改";
    case NameAction::kNotReached:
    case NameAction::kNoNameTable:
    case NameAction::kNoBrand:
    case NameAction::kAlreadyStandard:
    case NameAction::kRebased:
    case NameAction::kRepacked:
      break;
  }
  return {};
}

// The detail's lines in the warning box: the message box wraps its text at 64 average
// characters and starts a wrapped line at the left margin, so the detail is broken here, at
// blanks, into lines that fit with their indent, each indented. In the code page a character
// takes as many columns as bytes (one for ASCII, two for a double-byte one), and a blank is
// never part of a double-byte character, so counting bytes counts columns. A word longer than
// a line stays whole.
std::string IndentedDetail(std::string_view detail) {
  constexpr std::string_view kIndent = "    ";
  constexpr std::size_t kColumns = 60;
  const std::size_t room = kColumns - kIndent.size();
  std::string out = "\n" + std::string(kIndent);
  std::size_t line = 0;  // columns on the current line, after the indent
  bool first = true;     // no word on the current line yet
  std::size_t pos = 0;
  while (pos <= detail.size()) {
    std::size_t end = detail.find(' ', pos);
    if (end == std::string_view::npos) end = detail.size();
    const std::string_view word = detail.substr(pos, end - pos);
    if (!first && line + 1 + word.size() > room) {
      out += "\n";
      out += kIndent;
      line = 0;
    } else if (!first) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    first = false;
    pos = end + 1;
  }
  return out;
}

}  // namespace

std::string NotUpgradedReason(const RepairOutcome& outcome) {
  if (!outcome.ok) return FailureText(outcome.failure);
  return LeftAloneText(outcome.name_action);
}

std::string EngineDetail(const RepairOutcome& outcome) {
  if (!outcome.ok) return outcome.error;
  return engine::DescribeOutcome(outcome);
}

bool NotUpgradedList::Add(std::string_view path, const RepairOutcome& outcome) {
  const std::string reason = NotUpgradedReason(outcome);
  if (reason.empty()) return false;
  if (count_ < kMaxListed) {
    entries_ += "\n";
    entries_ += path;
    entries_ += "（" + reason + "）";
    const std::string detail = EngineDetail(outcome);
    if (!detail.empty()) entries_ += IndentedDetail(detail);
  }
  ++count_;
  return true;
}

std::string NotUpgradedList::Text() const {
  if (count_ == 0) return {};
  char heading[96];
  std::snprintf(heading, sizeof heading, "以下 %d 个文件未能升级，文件保持原样：\n", count_);
  std::string text = heading + entries_;
  if (count_ > kMaxListed) {
    char more[96];
    std::snprintf(more, sizeof more, "\n\n……另有 %d 个文件未能升级。", count_ - kMaxListed);
    text += more;
  }
  return text;
}

void NotUpgradedList::Clear() {
  count_ = 0;
  entries_.clear();
}

}  // namespace refit::failure_texts
