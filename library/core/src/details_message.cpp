#include "cardilo/core/details_message.h"

#include "cardilo/core/number_format.h"

namespace cardilo::core {

namespace {
void AppendMember(std::string& out, const char* name, float value) {
  out.append(",\"").append(name).append("\":");
  AppendShortestOrNull(out, value);
}
}  // namespace

std::string DetailsMessage(const AnalysisDetails& d) {
  const IntervalIndices& v = d.indices;
  const SpectralShares& s = v.shares;
  const PARSCriteria& c = v.criteria;
  std::string t;
  t.reserve(400);
  t.append(R"({"what":"details","received":)").append(std::to_string(d.received));
  t.append(R"(,"accepted":)").append(std::to_string(v.accepted));
  AppendMember(t, "rrnn", v.RRNN);
  AppendMember(t, "sdnn", v.SDNN);
  AppendMember(t, "hr", v.heartRate);
  AppendMember(t, "mxdmn", v.MxDMn);
  AppendMember(t, "cv", v.CV);
  AppendMember(t, "mo", v.Mo);
  AppendMember(t, "amo", v.AMo);
  AppendMember(t, "si", v.SI);
  AppendMember(t, "vlf", s.vlfPercent);
  AppendMember(t, "lf", s.lfPercent);
  AppendMember(t, "hf", s.hfPercent);
  AppendMember(t, "lfnu", s.lfNu);
  AppendMember(t, "lf_hf", s.lfPercent / s.hfPercent);
  t.append(R"(,"criteria":[)");
  for (int score : {c.A, c.B, c.C, c.D, c.E}) {
    if (t.back() != '[') t.push_back(',');
    t.append(std::to_string(score));
  }
  t.push_back(']');
  AppendMember(t, "rmssd", d.shortTerm.rmssd);
  AppendMember(t, "pnn50", d.shortTerm.pnn50);
  AppendMember(t, "sd1", d.shortTerm.sd1);
  AppendMember(t, "sd2", d.shortTerm.sd2);
  t.push_back('}');
  return t;
}

}  // namespace cardilo::core
