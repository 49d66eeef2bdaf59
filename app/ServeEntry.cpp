// libquivo-serve.so's entry (ServeModule.h): loads everything the app needs,
// listens, announces the address, then serves until SIGINT or SIGTERM while
// watching the learner state's directory and the shared container, so that a
// change from any process reaches every open page.
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>

#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/foundation/LearningError.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "cli/serve/LearnerApp.h"
#include "cli/serve/ServeModule.h"
#include "cli/serve/Server.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using quivo::serve::LearnerApp;
using quivo::serve::Server;

enum ExitCode : int { success = 0, refused = 1, usage = 2, undecodable = 3, fileSystem = 4 };

struct Failure {
  int code;
  std::string message;
};

// Watches the two directories and calls back, once per burst, when a file
// the app reads changes: the state file, or the widget's snapshot or
// interaction.
class FileWatch {
 public:
  FileWatch(asio::io_context& io, const quivo::serve::AppFiles& files)
      : descriptor_(io), settle_(io), stateName_(files.state.filename().string()) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    descriptor_.assign(fd);
    constexpr std::uint32_t mask =
        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
    stateWatch_ = add(files.state.parent_path(), mask);
    containerWatch_ = add(files.container, mask);
  }

  template <class Handler>
  void start(Handler handler) {
    descriptor_.async_read_some(
        asio::buffer(buffer_), [this, handler](boost::system::error_code error, std::size_t size) {
          if (error) return;
          bool container = false;
          bool state = false;
          for (std::size_t offset = 0; offset + sizeof(inotify_event) <= size;) {
            inotify_event event;
            std::memcpy(&event, buffer_.data() + offset, sizeof event);
            const std::string name =
                event.len > 0 ? std::string(buffer_.data() + offset + sizeof event) : std::string();
            if (event.wd == containerWatch_ &&
                (name == lumora::QuickPracticeSharedStore::snapshotFileName ||
                 name == lumora::QuickPracticeSharedStore::interactionFileName)) {
              container = true;
            }
            if (event.wd == stateWatch_ && name == stateName_) state = true;
            offset += sizeof(inotify_event) + event.len;
          }
          containerChanged_ |= container;
          if (container || state) {
            // Writers rename a finished file into place; let a burst settle.
            settle_.expires_after(std::chrono::milliseconds(25));
            settle_.async_wait([this, handler](boost::system::error_code waited) {
              if (waited) return;
              handler(std::exchange(containerChanged_, false));
            });
          }
          start(handler);
        });
  }

  void stop() {
    boost::system::error_code ignored;
    settle_.cancel();
    descriptor_.close(ignored);
  }

 private:
  int add(const fs::path& directory, std::uint32_t mask) {
    const int watch = ::inotify_add_watch(descriptor_.native_handle(), directory.c_str(), mask);
    if (watch < 0) {
      throw std::system_error(errno, std::generic_category(), "cannot watch " + directory.string());
    }
    return watch;
  }

  asio::posix::stream_descriptor descriptor_;
  asio::steady_timer settle_;
  std::string stateName_;
  int stateWatch_ = -1;
  int containerWatch_ = -1;
  bool containerChanged_ = false;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer_{};
};

int run(const QuivoServeOptions& options) {
  boost::system::error_code parseError;
  const asio::ip::address address = asio::ip::make_address(options.address, parseError);
  if (parseError) {
    throw Failure{usage, std::string("--address: not an IP address: ") + options.address};
  }
  const lc::Calendar calendar =
      options.timeZone[0] == '\0' ? lc::Calendar::current() : lc::Calendar::named(options.timeZone);
  const quivo::serve::AppFiles files{
      .state = fs::absolute(options.stateFile),
      .container = fs::absolute(options.containerDirectory),
      .content = options.contentFile,
      .phrases = options.phrasesFile,
  };
  LearnerApp app(files, calendar);
  fs::create_directories(files.state.parent_path());
  fs::create_directories(files.container);

  asio::io_context io;
  std::optional<Server> server;
  try {
    server.emplace(io, asio::ip::tcp::endpoint(address, options.port), app, address.is_loopback());
  } catch (const boost::system::system_error& error) {
    throw Failure{fileSystem, "cannot listen on " + address.to_string() + " port " +
                                  std::to_string(options.port) + ": " + error.code().message()};
  }
  FileWatch watch(io, files);
  app.publishFromStoredState();

  asio::steady_timer clock(io);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    watch.stop();
    clock.cancel();
    server->stop();
    io.stop();
  });
  watch.start([&](bool containerChanged) {
    if (containerChanged) app.containerChanged();
    server->refresh();
  });
  server->start();

  // The view changes with the clock as well (today's activity, the widget's
  // entry once its reload time has come): look again now and then.
  std::function<void()> tick = [&] {
    clock.expires_after(std::chrono::seconds(30));
    clock.async_wait([&](boost::system::error_code error) {
      if (error) return;
      server->refresh();
      tick();
    });
  };
  tick();

  if (!address.is_loopback()) {
    std::fprintf(stderr,
                 "quivo: warning: serving on %s, which other machines may reach; anyone who can "
                 "open the page can study and change this learner's state\n",
                 address.to_string().c_str());
  }
  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::string line;
  lc::json::Writer writer(line);
  writer.beginObject();
  writer.key("url");
  writer.value("http://" + host + ":" + std::to_string(server->port()) + "/");
  writer.endObject();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);

  io.run();
  return success;
}

void copyMessage(const std::string& message, char* out, std::size_t capacity) {
  if (capacity == 0) return;
  const std::size_t length = std::min(message.size(), capacity - 1);
  std::memcpy(out, message.data(), length);
  out[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quivo_serve(const QuivoServeOptions* options,
                                                                  char* errorMessage,
                                                                  std::size_t errorCapacity) {
  try {
    return run(*options);
  } catch (const Failure& failure) {
    copyMessage(failure.message, errorMessage, errorCapacity);
    return failure.code;
  } catch (const lc::LearningError& error) {
    copyMessage(std::string(error.name()) + ": " + error.what(), errorMessage, errorCapacity);
    return refused;
  } catch (const lc::json::DecodingError& error) {
    copyMessage(error.what(), errorMessage, errorCapacity);
    return undecodable;
  } catch (const fs::filesystem_error& error) {
    copyMessage(error.path1().string() + ": " + error.code().message(), errorMessage,
                errorCapacity);
    return fileSystem;
  } catch (const std::system_error& error) {
    copyMessage(error.what(), errorMessage, errorCapacity);
    return fileSystem;
  } catch (const std::exception& error) {
    copyMessage(std::string("unexpected error: ") + error.what(), errorMessage, errorCapacity);
    return refused;
  }
}
