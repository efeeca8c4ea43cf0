// Loads libcardilo.so by path and binds its entry points by name, as a host does.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cardilo/libcardilo.h"

namespace cardilo::linuxlib::testing {

struct Library {
  void* handle = nullptr;
  decltype(&::cardilo_open) open = nullptr;
  decltype(&::cardilo_start) start = nullptr;
  decltype(&::cardilo_close) close = nullptr;
  decltype(&::cardilo_duration) duration = nullptr;
  decltype(&::cardilo_set_rr_count) set_rr_count = nullptr;
  decltype(&::cardilo_set_mode) set_mode = nullptr;
  decltype(&::cardilo_version) version = nullptr;
  decltype(&::cardilo_test) test = nullptr;
  decltype(&::cardilo_test_fs) test_fs = nullptr;
  decltype(&::cardilo_set_ecg_data_rate) set_ecg_data_rate = nullptr;
  decltype(&::GetPowerSpectrumLength) spectrum_length = nullptr;
  const char* const* fs2 = nullptr;

  template <class Fn>
  void Bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    ASSERT_NE(fn, nullptr) << name;
  }

  void Load() {
    handle = ::dlopen(CARDILO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    Bind(open, "cardilo_open");
    Bind(start, "cardilo_start");
    Bind(close, "cardilo_close");
    Bind(duration, "cardilo_duration");
    Bind(set_rr_count, "cardilo_set_rr_count");
    Bind(set_mode, "cardilo_set_mode");
    Bind(version, "cardilo_version");
    Bind(test, "cardilo_test");
    Bind(test_fs, "cardilo_test_fs");
    Bind(set_ecg_data_rate, "cardilo_set_ecg_data_rate");
    Bind(spectrum_length, "GetPowerSpectrumLength");
    Bind(fs2, "FS_2");
  }
};

}  // namespace cardilo::linuxlib::testing
