// A host app's smallest program against the installed library. It touches
// every dependency of the static library (ICU, Boost.URL, simdjson, OpenSSL,
// libuuid), so a link line that misses one fails here.
#include <LearningCore/LearningCore.h>

#include <iostream>
#include <string>

int main() {
  const lc::LearningError error = lc::LearningError::invalidState;
  const auto url = lc::parseUrl(std::string(lc::BackendEndpoint::hostedURL) + "/catalog?a=1");
  const lc::StudySettings settings;
  const bool agrees = settings.backendURL == lc::BackendEndpoint::hostedURL &&
                      lc::version() == LEARNINGCORE_VERSION_STRING;
  // The fingerprint parses the JSON text (simdjson) and hashes it (OpenSSL).
  const bool parsed = lc::catalogFingerprint("[\"ok\"]").size() == 64;
  std::cout << error.name() << ' ' << (parsed ? "\"ok\"" : "\"unparsed\"") << ' '
            << lc::text::folded("Xin Chào", "vi") << ' ' << (url && url->host ? *url->host : "")
            << ' ' << lc::sha256Hex("").substr(0, 8) << ' ' << lc::makeUuidString().size() << ' '
            << lc::version() << ' ' << (agrees ? "agrees" : "differs") << '\n';
  return agrees ? 0 : 1;
}
