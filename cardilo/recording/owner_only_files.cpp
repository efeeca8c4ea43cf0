#include "cardilo/recording/owner_only_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cardilo::recording {
namespace fs = std::filesystem;

namespace {

std::string ErrnoText() { return std::strerror(errno); }

#ifdef _WIN32
std::string WindowsErrorText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// The string form of the account this process runs as (the service's account when it runs as one).
std::optional<std::wstring> ProcessUserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  std::optional<std::wstring> result;
  LPWSTR text = nullptr;
  if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    result = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return result;
}

// Security attributes with the protected owner-only DACL ("P": nothing inherited from the
// parent); a folder's entries are passed on to the files and folders made in it.
class OwnerOnly {
 public:
  explicit OwnerOnly(bool folder) {
    auto user = ProcessUserSid();
    if (!user) {
      error_ = "can't read the process's account: " + WindowsErrorText(::GetLastError());
      return;
    }
    const std::wstring flags = folder ? L"OICI" : L"";
    std::wstring sddl = L"D:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
    if (*user != L"S-1-5-18") sddl += L"(A;" + flags + L";FA;;;" + *user + L")";  // SYSTEM is there already
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                                 nullptr)) {
      error_ = "can't build an access list: " + WindowsErrorText(::GetLastError());
      descriptor_ = nullptr;
      return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  ~OwnerOnly() {
    if (descriptor_) ::LocalFree(descriptor_);
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }
  const std::string& error() const { return error_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
  std::string error_;
};
#endif

}  // namespace

std::optional<std::string> MakeOwnerOnlyFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return std::nullopt;
#ifdef _WIN32
  OwnerOnly access(true);
  if (!access.attributes()) return access.error();
#endif
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
#ifdef _WIN32
    // Drive and root parts ("C:", "\") exist; only what is missing is made.
    if (fs::is_directory(partial, ec)) continue;
    if (!::CreateDirectoryW(partial.c_str(), access.attributes()) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return "mkdir " + partial.string() + ": " + WindowsErrorText(::GetLastError());
#else
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      std::string why = ErrnoText();
      return "mkdir " + partial.string() + ": " + why;
    }
#endif
  }
  return std::nullopt;
}

CreatedFile CreateOwnerOnlyFile(const fs::path& path) {
  CreatedFile file;
#ifdef _WIN32
  OwnerOnly access(false);
  if (!access.attributes()) {
    file.error = access.error();
    return file;
  }
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, access.attributes(), CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD code = ::GetLastError();
    file.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    file.error = WindowsErrorText(code);
    return file;
  }
  file.fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (file.fd < 0) {
    file.error = ErrnoText();
    ::CloseHandle(handle);
  }
#else
  file.fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (file.fd < 0) {
    file.exists = errno == EEXIST;
    file.error = ErrnoText();
    return file;
  }
  // The umask may take bits away, never add them; fchmod makes it exactly owner read and write.
  ::fchmod(file.fd, 0600);
#endif
  return file;
}

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    int n = ::_write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1 << 30)));
#else
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? std::string("nothing written") : ErrnoText();
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

void CloseFile(int fd) {
#ifdef _WIN32
  ::_close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace cardilo::recording
