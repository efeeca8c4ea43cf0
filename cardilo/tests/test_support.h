#pragma once
// Helpers shared by the service tests.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace cardilo::test {

// Removes the chunked transfer coding; `complete` tells whether the last chunk was seen.
inline std::string Dechunk(const std::string& body, bool* complete = nullptr) {
  std::string out;
  std::size_t pos = 0;
  if (complete) *complete = false;
  while (pos < body.size()) {
    auto lineEnd = body.find("\r\n", pos);
    if (lineEnd == std::string::npos) break;
    std::size_t size = std::stoul(body.substr(pos, lineEnd - pos), nullptr, 16);
    if (size == 0) {
      if (complete) *complete = body.compare(lineEnd, 4, "\r\n\r\n") == 0;
      break;
    }
    if (lineEnd + 2 + size + 2 > body.size()) break;
    out.append(body, lineEnd + 2, size);
    pos = lineEnd + 2 + size + 2;
  }
  return out;
}

// The part after the header block.
inline std::string AfterHeaders(const std::string& raw) {
  auto end = raw.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

// A scratch path of the running test: `prefix`, the process id and the test's name, so that
// tests of parallel runs and of one binary never share files.
inline std::filesystem::path ScratchPath(const std::string& prefix) {
  return std::filesystem::temp_directory_path() /
         (prefix + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Polls `condition` until it holds or `timeout` passes.
template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// In a forked child: replaces it with `args[0]`, given exactly `args` and `env`; 127 if that fails.
[[noreturn]] inline void ExecOrExit(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execve(args[0].c_str(), argv.data(), envp.data());
  ::_exit(127);
}

}  // namespace cardilo::test
