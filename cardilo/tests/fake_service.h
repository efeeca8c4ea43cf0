#pragma once
// The service's routes on a loopback port, in this process, with the scripted fake library as
// the measurement library: for tests that start servers of their own settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "cardilo/binding/binding.h"
#include "cardilo/server/routes.h"
#include "cardilo/server/server.h"
#include "fake_library/fake_control.h"
#include "test_client.h"
#include "test_support.h"

namespace cardilo::test {

// Loads the fake library as the service's library, once per test program.
inline FakeLibrary& LoadedFakeLibrary() {
  static FakeLibrary* fake = [] {
    ::setenv("CARDILO_LIBRARY", FAKE_LIBRARY_PATH, 1);
    if (lib::LoadLibrary()) throw std::runtime_error("cannot load " FAKE_LIBRARY_PATH);
    return new FakeLibrary(FAKE_LIBRARY_PATH);
  }();
  return *fake;
}

// The device closed, the queue empty and the fake's record cleared, as before every test.
inline void ResetFakeDevice(FakeLibrary& fake) {
  lib::Close();
  while (lib::Events().TryTake()) {
  }
  fake.Reset(0);
}

// The service's routes (the web page's route answers 404) on 127.0.0.1 and a free port.
inline std::unique_ptr<server::Server> ServeRoutes(server::ServerSettings settings = {}) {
  auto router = std::make_shared<server::Router>();
  server::RegisterRoutes(*router, [](const server::ExchangePtr& exchange) { server::NotFound(exchange); });
  return server::Server::Listen("127.0.0.1:0", router, nullptr, std::move(settings));
}

// An event stream that holds the device and has begun its answer; after the results message it
// lasts as long as its client (no lost-device end).
inline std::unique_ptr<Client> OpenQuietStream(std::uint16_t port, FakeLibrary& fake) {
  auto stream = std::make_unique<Client>(port);
  stream->Send("GET /api/v1/cardilo HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_TRUE(Eventually([] { return lib::IsOpen(); }));
  EXPECT_TRUE(fake.Emit(R"({"what":"results","info":"too few"})"));
  EXPECT_NE(stream->ReadUntil("too few").find("too few"), std::string::npos);
  return stream;
}

}  // namespace cardilo::test
