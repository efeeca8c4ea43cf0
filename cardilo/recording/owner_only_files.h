#pragma once
// Files and folders that only their owner can reach. Linux: mode 0600 and 0700 whatever the
// umask. Windows: an explicit, protected DACL that allows the account the program runs as,
// SYSTEM and Administrators and inherits nothing from the parent folder (under C:\ProgramData
// the Users group could otherwise read what is inherited).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cardilo::recording {

// Creates the folder and its missing parents, each owner-only; existing ones are left as they are.
std::optional<std::string> MakeOwnerOnlyFolder(const std::filesystem::path& folder);

struct CreatedFile {
  int fd = -1;          // open for writing, or -1
  bool exists = false;  // it failed because the name is taken
  std::string error;    // why it failed
};
// Creates a new file for writing only; others may read it while it is open, not write it.
CreatedFile CreateOwnerOnlyFile(const std::filesystem::path& path);

std::optional<std::string> WriteAll(int fd, std::string_view bytes);
void CloseFile(int fd);

}  // namespace cardilo::recording
