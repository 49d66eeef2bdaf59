// nginx serving a catalog directory on loopback, for tests: the server of
// tests/support/nginx-catalogs.sh (the site of examples/nginx/catalogs.conf)
// with its state in a temporary directory, stopped by its pid when the
// fixture goes out of scope. A missing nginx throws, so a test fails rather
// than skips.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/TemporaryDirectory.h"

namespace lc::testing {

class NginxServer {
 public:
  explicit NginxServer(const std::filesystem::path& served) { start(served); }
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;
  ~NginxServer() {
    try {
      stop();
    } catch (const std::exception&) {
    }
  }

  // http://127.0.0.1:PORT, without a trailing slash.
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] const std::filesystem::path& stateDirectory() const { return state_.path(); }

  void stop() {
    if (url_.empty()) return;
    url_.clear();
    if (std::system((script() + " stop " + quoted(state_.path().string())).c_str()) != 0) {
      throw std::runtime_error("nginx did not stop");
    }
  }

 private:
  static std::string script() {
    return quoted(std::string(QUIVO_SOURCE_DIR) + "/tests/support/nginx-catalogs.sh");
  }
  static std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  void start(const std::filesystem::path& served) {
    const std::string command =
        script() + " start " + quoted(state_.path().string()) + " " + quoted(served.string());
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    char buffer[256];
    std::string out;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (::pclose(pipe) != 0 || !out.starts_with("http://")) {
      throw std::runtime_error("nginx did not start (" + command + ")");
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    url_ = out;
  }

  TemporaryDirectory state_;
  std::string url_;
};

}  // namespace lc::testing
