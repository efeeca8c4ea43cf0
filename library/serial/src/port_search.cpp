#include "port_search.h"

#include <glob.h>

#include <cerrno>
#include <cstdlib>

#include "cardilo/serial/kx20m.h"

namespace cardilo::serial {
namespace {

// A directory on the way that does not exist is simply no match; one that cannot be read is a
// filesystem problem.
int onGlobError(const char*, int error) { return error == ENOENT || error == ENOTDIR ? 0 : 1; }

}  // namespace

const char* port_search_pattern() {
  const char* custom = std::getenv("CARDILO_SERIAL_GLOB");
  return custom != nullptr && custom[0] != '\0' ? custom : "/dev/ttyUSB*";
}

PortSearchResult searchPorts(const char* pattern) {
  PortSearchResult result;
  glob_t found{};
  switch (glob(pattern, 0, onGlobError, &found)) {
    case 0:
      result.paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
      break;
    case GLOB_NOSPACE:
      result.error = PortSearchError::OutOfMemory;
      break;
    case GLOB_ABORTED:
      result.error = PortSearchError::Unreadable;
      break;
    case GLOB_NOMATCH:
      result.error = PortSearchError::NoMatch;
      break;
    default:
      result.error = PortSearchError::Unknown;
      break;
  }
  globfree(&found);
  return result;
}

const char* portSearchErrorText(PortSearchError error) {
  switch (error) {
    case PortSearchError::OutOfMemory: return "no dynamic memory";
    case PortSearchError::Unreadable: return "filesystem problem";
    case PortSearchError::NoMatch: return "no match of pattern";
    default: return "unknown problem";
  }
}

}  // namespace cardilo::serial
