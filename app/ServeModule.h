// The learner's app module's interface. libquivo-serve.so exports one C
// function; quivo opens the module only for `quivo serve`, so no other
// command loads the web server or the drawing stack.
//
//   int quivo_serve(const QuivoServeOptions* options,
//                   char* errorMessage, size_t errorCapacity);
//
// Loads the content, the phrase catalog and the learner state, listens, prints
// {"url":"http://ADDR:PORT/"} on standard output and serves until SIGINT or
// SIGTERM. Returns the tool's exit code: 0 after a signal, otherwise the code
// of the failure (2 usage, 3 undecodable, 4 file system, 1 refused) with a
// NUL-terminated one-line reason in errorMessage; nothing has listened then.
#pragma once

#include <cstddef>

extern "C" {

struct QuivoServeOptions {
  const char* stateFile;           // the learner state (missing: a new learner)
  const char* containerDirectory;  // the widget's shared container
  const char* contentFile;         // the content bundle
  const char* phrasesFile;         // the phrase catalog
  const char* address;             // an IPv4 or IPv6 address
  unsigned short port;             // 0 picks a free port
  const char* timeZone;            // an IANA name; empty: the system's zone
};

int quivo_serve(const QuivoServeOptions* options, char* errorMessage, std::size_t errorCapacity);
}

namespace quivo::serve {

using ServeFunction = decltype(&quivo_serve);

inline constexpr const char* moduleName = "libquivo-serve.so";
inline constexpr const char* symbolName = "quivo_serve";

}  // namespace quivo::serve
