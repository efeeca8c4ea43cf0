// Service commands against a stub systemctl that records its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cardilo/service/service.h"
#include "cardilo/service/service_linux.h"

namespace cardilo::service {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnit = "[Service]\nExecStart=/usr/sbin/cardilo serve\n";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class ServiceCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cardilo-service-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    units_ = root_ / "units";
    fs::create_directory(units_);
    calls_ = root_ / "calls";
    const fs::path stub = root_ / "systemctl";
    // Each call is one line, every argument followed by "|"; verbs named in STUB_FAIL exit with 5.
    std::ofstream(stub) << "#!/bin/sh\n"
                           "printf '%s|' \"$@\" >> \"$STUB_CALLS\"\n"
                           "echo >> \"$STUB_CALLS\"\n"
                           "for verb in $STUB_FAIL; do [ \"$1\" = \"$verb\" ] && exit 5; done\n"
                           "exit 0\n";
    fs::permissions(stub, fs::perms::owner_all);
    ::setenv("CARDILO_SYSTEMCTL", stub.c_str(), 1);
    ::setenv("CARDILO_SYSTEMD_DIR", units_.c_str(), 1);
    ::setenv("STUB_CALLS", calls_.c_str(), 1);
    ::unsetenv("STUB_FAIL");
  }
  void TearDown() override {
    ::unsetenv("CARDILO_SYSTEMCTL");
    ::unsetenv("CARDILO_SYSTEMD_DIR");
    ::unsetenv("STUB_CALLS");
    ::unsetenv("STUB_FAIL");
    fs::remove_all(root_);
  }
  std::string Calls() {
    std::string calls = ReadAll(calls_);
    fs::remove(calls_);
    return calls;
  }
  fs::path UnitFile() const { return units_ / "cardilo.service"; }

  fs::path root_, units_, calls_;
};

TEST_F(ServiceCommands, InstallWritesEnablesAndRefusesASecondTime) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(InstallService("cardilo", "cardilo", kUnit), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "service: service cardilo installed\n");
  EXPECT_EQ(ReadAll(UnitFile()), kUnit);
  EXPECT_EQ(fs::status(UnitFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Calls(), "daemon-reload|\nenable|cardilo|\n");

  std::ofstream(UnitFile(), std::ios::app) << "# local change\n";
  EXPECT_EQ(InstallService("cardilo", "cardilo", "[Service]\nother\n"), "service cardilo already exists");
  EXPECT_EQ(ReadAll(UnitFile()), std::string(kUnit) + "# local change\n") << "an existing unit is left alone";
  EXPECT_EQ(Calls(), "");
}

TEST_F(ServiceCommands, FailedInstallLeavesNothingBehind) {
  ::setenv("STUB_FAIL", "enable", 1);
  EXPECT_EQ(InstallService("cardilo", "cardilo", kUnit),
            "could not enable service cardilo: systemctl enable cardilo: exit status 5");
  EXPECT_FALSE(fs::exists(UnitFile()));
  EXPECT_EQ(Calls(), "daemon-reload|\nenable|cardilo|\ndaemon-reload|\n");

  ::setenv("CARDILO_SYSTEMD_DIR", (root_ / "missing").c_str(), 1);
  EXPECT_EQ(InstallService("cardilo", "cardilo", kUnit),
            "could not write unit file " + (root_ / "missing" / "cardilo.service").string() + ": No such file or directory");
  EXPECT_EQ(Calls(), "");
}

TEST_F(ServiceCommands, UninstallDisablesAndRemoves) {
  EXPECT_EQ(UninstallService("cardilo"), "service cardilo not installed");
  EXPECT_EQ(Calls(), "");

  std::ofstream(UnitFile()) << kUnit;
  ::setenv("STUB_FAIL", "disable", 1);
  EXPECT_EQ(UninstallService("cardilo"), "could not disable service cardilo: systemctl disable cardilo: exit status 5");
  EXPECT_TRUE(fs::exists(UnitFile())) << "still installed when it could not be disabled";
  Calls();

  ::unsetenv("STUB_FAIL");
  EXPECT_EQ(UninstallService("cardilo"), std::nullopt);
  EXPECT_FALSE(fs::exists(UnitFile()));
  EXPECT_EQ(Calls(), "disable|cardilo|\ndaemon-reload|\n");
}

TEST_F(ServiceCommands, StartAndStopRunSystemctl) {
  EXPECT_EQ(StartService("cardilo"), std::nullopt);
  EXPECT_EQ(StopService("cardilo"), std::nullopt);
  EXPECT_EQ(Calls(), "start|cardilo|\nstop|cardilo|\n");

  ::setenv("STUB_FAIL", "start stop", 1);
  EXPECT_EQ(StartService("cardilo"), "could not start service: systemctl start cardilo: exit status 5");
  EXPECT_EQ(StopService("cardilo"), "could not stop service: systemctl stop cardilo: exit status 5");

  ::setenv("CARDILO_SYSTEMCTL", (root_ / "no-such-program").c_str(), 1);
  EXPECT_EQ(StartService("cardilo"), "could not start service: systemctl start cardilo: No such file or directory");
}

TEST_F(ServiceCommands, NamesReachSystemctlAsOneArgumentWithoutAShell) {
  EXPECT_EQ(StartService("x;date>pwned"), std::nullopt);
  EXPECT_EQ(Calls(), "start|x;date>pwned|\n");
  EXPECT_FALSE(fs::exists("pwned"));
  for (const std::string name : {"", "../etc/passwd", "-f", "a b"}) {
    EXPECT_EQ(InstallService(name, name, kUnit), "invalid service name " + name);
    EXPECT_EQ(StopService(name), "invalid service name " + name);
  }
  EXPECT_EQ(Calls(), "");
}

TEST(UnitDirectory, DefaultsToTheSystemFolder) {
  ::unsetenv("CARDILO_SYSTEMD_DIR");
  EXPECT_EQ(UnitDirectory(), "/etc/systemd/system");
}

TEST(InteractiveSession, OnlyAServiceManagerStartIsNotInteractive) {
  const struct {
    const char* invocationId;
    long parent;
    bool terminal;
    bool byManager;
  } cases[] = {
      {"8f2c8c4b", 1, false, true},   // main process of a systemd service
      {nullptr, 1, false, false},     // orphaned or started by another init
      {"", 1, false, false},
      {"8f2c8c4b", 4242, false, false},  // a child of a service, e.g. a script it ran
      {"8f2c8c4b", 1, true, false},   // a console
      {nullptr, 4242, true, false},   // a shell
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartedByServiceManager(c.invocationId, c.parent, c.terminal), c.byManager)
        << (c.invocationId ? c.invocationId : "(unset)") << " " << c.parent << " " << c.terminal;
  }
}

}  // namespace
}  // namespace cardilo::service
