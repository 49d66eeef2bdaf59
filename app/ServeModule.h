// The learner's app module's interface. libquivo-serve.so exports one C
// function; quivo opens the module only for `quivo serve`, so no other
// command loads the web server or the drawing stack.
//
//   int quivo_serve(const QuivoServeOptions* options, QuivoServeFailure* failure);
//
// Loads the content, the catalogs, the learner state and the app's key
// (AccessKey.h), listens, prints {"url":"http://ADDR:PORT/?key=KEY"} on
// standard output and serves until SIGINT or SIGTERM. Returns the tool's exit
// code: 0 after a signal, otherwise the code of the failure (cli/ExitCodes.h)
// with its NUL-terminated words in `failure`; nothing has listened then.
#pragma once

#include <cstddef>

extern "C" {

struct QuivoServeOptions {
  const char* stateFile;           // the learner state (missing: a new learner)
  const char* containerDirectory;  // the widget's shared container
  const char* contentFile;         // the content bundle
  const char* phrasesFile;         // the phrase catalog
  const char* songsFile;           // the song catalog
  const char* mediaDirectory;      // songs' audio files; empty: none
  const char* address;             // an IPv4 or IPv6 address
  unsigned short port;             // 0 picks a free port
  const char* timeZone;            // an IANA name; empty: the system's zone, as it is now
  int newKey;                      // nonzero: replace the stored key
  int offline;                     // nonzero: never refresh the catalogs
};

struct QuivoServeFailure {
  char message[1024];  // one line
  char detail[1024];   // a second line (a file and position), or empty
};

int quivo_serve(const QuivoServeOptions* options, QuivoServeFailure* failure);
}

namespace quivo::app {

using ServeFunction = decltype(&quivo_serve);

inline constexpr const char* moduleName = "libquivo-serve.so";
inline constexpr const char* symbolName = "quivo_serve";

}  // namespace quivo::app
