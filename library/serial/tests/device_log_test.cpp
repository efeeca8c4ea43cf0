#include "device_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace cardilo::serial {
namespace {

std::vector<std::string> lines;
void collect(const char* text) { lines.emplace_back(text); }
void fail(const char*) { throw std::runtime_error("log sink broken"); }

TEST(DeviceLog, FormatsEachCallIntoOneLineCutAt254Characters) {
  lines.clear();
  setLogFunction(collect);
  logMsg("ports: %u\n", 2u);
  logMsg("%s", std::string(400, 'a').c_str());
  setLogFunction(nullptr);
  logMsg("not delivered");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ports: 2\n");
  EXPECT_EQ(lines[1], std::string(254, 'a'));
}

TEST(DeviceLog, FailureInsideTheLogFunctionIsSwallowed) {
  setLogFunction(fail);
  EXPECT_NO_THROW(logMsg("Searching ports..."));
  setLogFunction(nullptr);
}

}  // namespace
}  // namespace cardilo::serial
