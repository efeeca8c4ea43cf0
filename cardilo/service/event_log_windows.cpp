#include "cardilo/service/event_log_windows.h"

#include "cardilo/service/windows_api.h"

namespace cardilo::service::windows {
namespace {

constexpr wchar_t kMessageFile[] = L"%SystemRoot%\\System32\\EventCreate.exe";
constexpr DWORD kTypesSupported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;

Error SetValues(HKEY key) {
  const auto fileBytes = static_cast<DWORD>(sizeof kMessageFile);  // with the closing zero
  LSTATUS status = ::RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                                    reinterpret_cast<const BYTE*>(kMessageFile), fileBytes);
  if (status != ERROR_SUCCESS) return ErrorText(static_cast<DWORD>(status));
  status = ::RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kTypesSupported),
                            sizeof kTypesSupported);
  if (status != ERROR_SUCCESS) return ErrorText(static_cast<DWORD>(status));
  return std::nullopt;
}

}  // namespace

std::wstring EventLogSourceKey(const std::string& name) {
  return L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + Wide(name);
}

Error SetupEventLogSource(const std::string& name) {
  const std::wstring path = EventLogSourceKey(name);
  HKEY key = nullptr;
  DWORD disposition = 0;
  const LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_SET_VALUE, nullptr, &key, &disposition);
  if (status != ERROR_SUCCESS) return ErrorText(static_cast<DWORD>(status));
  if (disposition == REG_OPENED_EXISTING_KEY) {
    ::RegCloseKey(key);
    return "registry key HKLM\\" + Utf8(path) + " already exists";
  }
  Error error = SetValues(key);
  ::RegCloseKey(key);
  if (error) ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return error;
}

Error RemoveEventLogSource(const std::string& name) {
  const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, EventLogSourceKey(name).c_str());
  if (status != ERROR_SUCCESS) return ErrorText(static_cast<DWORD>(status));
  return std::nullopt;
}

}  // namespace cardilo::service::windows
