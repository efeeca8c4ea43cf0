// Under Windows file semantics: what the access lists of a recording folder the program creates
// and of a recording in it hold. Only the account the program runs as, SYSTEM and Administrators
// may reach them, and nothing comes from the parent folder.
// Wine keeps no access lists: it turns a list into the file's Unix mode and makes one up from
// the mode when asked (the owner and SYSTEM, Everyone for what others may do). There the test
// checks what survives that: nobody but the account and SYSTEM is allowed anything.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "cardilo/recording/recording.h"

namespace cardilo::recording {
namespace {

namespace fs = std::filesystem;

std::wstring SidText(PSID sid) {
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring result = text;
  ::LocalFree(text);
  return result;
}

std::wstring ProcessUser() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

struct AccessList {
  bool protectedFromParent = false;
  std::map<std::wstring, DWORD> allowed;  // account -> access mask
  int others = 0;                         // entries that allow nothing or deny
};

AccessList Read(const fs::path& path) {
  AccessList list;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                         &dacl, nullptr, &descriptor);
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS)) << path;
  if (result != ERROR_SUCCESS) return list;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.protectedFromParent = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!::GetAce(dacl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      ++list.others;
      continue;
    }
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    list.allowed[SidText(&allowed->SidStart)] |= allowed->Mask;
  }
  ::LocalFree(descriptor);
  return list;
}

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(RecordingWindows, AFolderItCreatesAndEachRecordingAllowOnlyTheServiceSystemAndAdministrators) {
  fs::path root = fs::temp_directory_path() / ("cardilo-recording-" + std::to_string(::GetCurrentProcessId()));
  fs::remove_all(root);
  fs::create_directories(root);
  Settings settings;
  settings.folder = root / "cardilo" / "recordings";  // two folders to make
  settings.log = [](std::string_view) {};
  auto recording = StreamRecording::Start(settings);
  ASSERT_TRUE(recording);
  recording->Add(R"({"what":"info","info":"ready"})");
  fs::path file = recording->path();
  recording.reset();
  // A folder that exists already keeps its own list; the recording made in it has its own.
  settings.folder = root;
  settings.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000)); };
  recording = StreamRecording::Start(settings);
  ASSERT_TRUE(recording);
  fs::path fileInExisting = recording->path();
  recording.reset();

  // Everything granted in full; the account differs between a console run and the service.
  std::map<std::wstring, DWORD> expected = {{L"S-1-5-18", FILE_ALL_ACCESS}, {L"S-1-5-32-544", FILE_ALL_ACCESS}};
  expected[ProcessUser()] = FILE_ALL_ACCESS;
  for (const fs::path& path : {root / "cardilo", root / "cardilo" / "recordings", file, fileInExisting}) {
    AccessList list = Read(path);
    EXPECT_EQ(list.others, 0) << path;
    if (!UnderWine()) {
      EXPECT_TRUE(list.protectedFromParent) << path;
      EXPECT_EQ(list.allowed, expected) << path;
      continue;
    }
    EXPECT_TRUE(list.allowed.contains(ProcessUser())) << path;
    for (const auto& [account, mask] : list.allowed) EXPECT_TRUE(expected.contains(account)) << path;
  }
  // Under Wine a file made without its own list allows Everyone to read: the checks above can fail.
  std::ofstream(root / "plain.txt") << "x";
  if (UnderWine()) {
    EXPECT_FALSE(std::ranges::all_of(Read(root / "plain.txt").allowed,
                                     [&](const auto& entry) { return expected.contains(entry.first); }))
        << "a plain file allows others as well";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace cardilo::recording
