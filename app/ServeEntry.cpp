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
#include <boost/asio/post.hpp>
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

#include "LearningCore/content/detail/ContentBundleJson.h"
#include "LearningCore/foundation/Calendar.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "LearningCore/phrases/detail/PhraseCatalogJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/songs/detail/SongCatalogJson.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"
#include "app/AccessKey.h"
#include "app/LearnerApp.h"
#include "app/ServeModule.h"
#include "app/Server.h"
#include "cli/ExitCodes.h"

namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using quivo::CommandFailure;
using quivo::app::LearnerApp;
using quivo::app::Server;

// Watches the two directories and calls back, once per burst, when a file
// the app reads changes: the state file, or the widget's snapshot or
// interaction.
class FileWatch {
 public:
  FileWatch(asio::io_context& io, const quivo::app::AppFiles& files)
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
          stateChanged_ |= state;
          if (container || state) {
            // Writers rename a finished file into place; let a burst settle.
            settle_.expires_after(std::chrono::milliseconds(25));
            settle_.async_wait([this, handler](boost::system::error_code waited) {
              if (waited) return;
              handler(std::exchange(containerChanged_, false), std::exchange(stateChanged_, false));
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
  bool stateChanged_ = false;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer_{};
};

int run(const QuivoServeOptions& options) {
  boost::system::error_code parseError;
  const asio::ip::address address = asio::ip::make_address(options.address, parseError);
  if (parseError) {
    throw CommandFailure(quivo::usage,
                         std::string("--address: not an IP address: ") + options.address);
  }
  // Without a zone the app follows the machine's, read at each use, so a
  // server that runs for days moves with it.
  std::optional<lc::Calendar> calendar;
  if (options.timeZone[0] != '\0') calendar = lc::Calendar::named(options.timeZone);
  const quivo::app::AppFiles files{
      .state = fs::absolute(options.stateFile),
      .container = fs::absolute(options.containerDirectory),
      .content = options.contentFile,
      .phrases = options.phrasesFile,
      .songs = options.songsFile,
      .media = options.mediaDirectory,
  };
  LearnerApp app(files, calendar, options.offline != 0);
  fs::create_directories(files.state.parent_path());
  fs::create_directories(files.container);
  quivo::app::AccessKey key;
  try {
    key = quivo::app::loadOrCreateAccessKey(quivo::app::accessKeyFile(files.state),
                                            options.newKey != 0);
  } catch (const quivo::app::UntrustedKeyFile& untrusted) {
    throw CommandFailure(
        quivo::fileSystem,
        untrusted.folder()
            ? "Thư mục dữ liệu học để tài khoản khác ghi vào được, nên khóa của ứng dụng không an "
              "toàn ở đó. Hãy chọn thư mục chỉ bạn ghi được (chmod go-w)."
            : "Tệp khóa của ứng dụng không phải của riêng bạn (chủ sở hữu hoặc quyền khác 0600), "
              "nên quivo không dùng nó. Hãy xóa tệp đó rồi chạy lại.",
        untrusted.what());
  }

  if (!address.is_loopback()) {
    std::fprintf(stderr,
                 "quivo: warning: serving on %s, which other machines may reach; the page travels "
                 "unencrypted, so anyone who sees its address or its cookie can study and change "
                 "this learner's state\n",
                 address.to_string().c_str());
    std::fprintf(stderr,
                 "quivo: warning: off loopback, who connects cannot be checked: the key alone "
                 "keeps others out\n");
  }

  asio::io_context io;
  std::optional<Server> server;
  try {
    server.emplace(io, asio::ip::tcp::endpoint(address, options.port), app, address.is_loopback(),
                   key);
  } catch (const boost::system::system_error& error) {
    throw CommandFailure(quivo::fileSystem, "cannot listen on " + address.to_string() + " port " +
                                                std::to_string(options.port) + ": " +
                                                error.code().message());
  }
  FileWatch watch(io, files);
  app.publishFromStoredState();

  asio::steady_timer clock(io);
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](boost::system::error_code, int) {
    app.stopCatalogSync();
    watch.stop();
    clock.cancel();
    server->stop();
    io.stop();
  });
  watch.start([&](bool containerChanged, bool stateChanged) {
    // Whoever changed the state, the widget hears of it as from its host
    // app: the snapshot is published again (only when its content differs)
    // and a reload requested.
    // The pages hear first; the widget's new pictures follow.
    if (containerChanged) app.containerChanged();
    server->refresh();
    if (stateChanged) {
      app.publishFromStoredState();
      server->refresh();
    }
  });
  server->start();
  // The catalogs on disk are shown already; the learner's backend is asked
  // on the sync's own thread, and what it brings is applied on this one.
  app.startCatalogSync([&io](std::function<void()> step) { asio::post(io, std::move(step)); },
                       [&] { server->refresh(); });

  // The view changes with the clock as well (today's activity, the widget's
  // entry once its reload time has come): look again now and then.
  std::function<void()> tick = [&] {
    clock.expires_after(std::chrono::seconds(30));
    clock.async_wait([&](boost::system::error_code error) {
      if (error) return;
      // Unforced: the loaders' windows decide whether the server is asked.
      app.refreshCatalogs(false);
      server->refresh();
      tick();
    });
  };
  tick();

  const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  std::string line;
  lc::json::Writer writer(line);
  writer.beginObject();
  writer.key("url");
  writer.value("http://" + host + ":" + std::to_string(server->port()) + "/?key=" + key.key);
  writer.endObject();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);

  io.run();
  app.stopCatalogSync();
  return quivo::success;
}

void copyText(const std::string& text, char (&out)[1024]) {
  const std::size_t length = std::min(text.size(), sizeof out - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int quivo_serve(const QuivoServeOptions* options,
                                                                  QuivoServeFailure* failure) {
  try {
    return run(*options);
  } catch (...) {
    const quivo::ErrorReport report = quivo::reportCurrentError();
    copyText(report.message, failure->message);
    copyText(report.detail, failure->detail);
    return report.code;
  }
}
