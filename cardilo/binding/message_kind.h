#pragma once
// What a ResultMessage is, told from its fixed opening: the library writes every kind with its
// members in a fixed order and no white space, so the prefix names the kind exactly.
#include <string_view>

namespace cardilo::lib {

enum class MessageKind {
  kStart,    // the start notice of a measurement
  kEcg,      // an ECG block
  kRr,       // accepted heart beats
  kResults,  // results of an analysed measurement
  kTooFew,   // results that carry the too-few-intervals notice instead
  kOtherResults,  // any other "results" message (the library's test entry)
  kOther,
};

inline MessageKind ClassifyMessage(std::string_view text) {
  constexpr std::string_view kResultsPrefix = R"({"what":"results")";
  if (text.starts_with(R"({"what":"ecg",)")) return MessageKind::kEcg;
  if (text.starts_with(R"({"what":"rr",)")) return MessageKind::kRr;
  if (text.starts_with(R"({"what":"info","info":"start"})")) return MessageKind::kStart;
  if (!text.starts_with(kResultsPrefix)) return MessageKind::kOther;
  std::string_view rest = text.substr(kResultsPrefix.size());
  if (rest.starts_with(R"(,"pulse":)")) return MessageKind::kResults;
  if (rest.starts_with(R"(,"info":)")) return MessageKind::kTooFew;
  return MessageKind::kOtherResults;
}

inline bool IsResults(MessageKind kind) {
  return kind == MessageKind::kResults || kind == MessageKind::kTooFew || kind == MessageKind::kOtherResults;
}

}  // namespace cardilo::lib
