#include "cardilo/core/messages.h"

#include "cardilo/core/number_format.h"

namespace cardilo::core {

namespace {
void AppendListItem(std::string& list, float value) {
  if (!list.empty()) list.push_back(',');
  AppendFixed2(list, value);
}
}  // namespace

void BatchComposer::Clear() {
  ecg_.clear();
  rr_.clear();
  rv_.clear();
  rt_.clear();
}

void BatchComposer::AddEcgValue(float value) { AppendListItem(ecg_, value); }

void BatchComposer::AddBeat(float interval, float amplitude, float time) {
  AppendListItem(rr_, interval);
  AppendListItem(rv_, amplitude);
  AppendListItem(rt_, time);
}

const std::string& BatchComposer::EcgBlock(double position) {
  message_.assign(R"({"what":"ecg","ecgpos":)");
  AppendFixed2(message_, position);
  message_.append(R"(,"ecg":[)");
  message_.append(ecg_);
  message_.append("]}");
  return message_;
}

const std::string& BatchComposer::BeatBlock() {
  message_.assign(R"({"what":"rr","rr":[)");
  message_.append(rr_);
  message_.append(R"(],"rv":[)");
  message_.append(rv_);
  message_.append(R"(],"rt":[)");
  message_.append(rt_);
  message_.append("]}");
  return message_;
}

std::string ResultsMessage(std::string_view members) {
  std::string s(R"({"what":"results")");
  s.append(members);
  s.push_back('}');
  return s;
}

}  // namespace cardilo::core
