#pragma once
#include <string>

#include "cardilo/store/store.h"
#include "cardilo/ui/static.h"

namespace cardilo::ui::testing {

// The folder tests/fixture packed into the test program.
const store::Store& FixtureStore();

// Contents of a file of the fixture folder, read from the source tree.
std::string FixtureFile(const std::string& relative);

Request MakeRequest(boost::beast::http::verb method, std::string target);

}  // namespace cardilo::ui::testing
