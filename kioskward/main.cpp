// kioskward: watches the terminals connected to the terminal server and reports changes as events.
#include <string>
#include <vector>

#include "src/app.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kioskward::runWatcher(args);
}
