#pragma once
// Windows headers for the service control code, plus text conversions and system error texts.
#include <windows.h>

// windows.h maps StartService to StartServiceA/W; our own cardilo::service::StartService must keep its name.
#undef StartService

#include <string>
#include <string_view>

namespace cardilo::service::windows {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The system's text for a Windows error code, without the trailing line break.
std::string ErrorText(DWORD code);

inline std::string LastErrorText() { return ErrorText(::GetLastError()); }

}  // namespace cardilo::service::windows
