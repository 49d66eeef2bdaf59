// A transport for the loader's tests that answers from a script. Requests are
// numbered as they arrive; request i takes the i-th scripted answer and waits
// until the test has added it, so a test decides exactly when each fetch
// ends. A waiting request honours cancellation only when asked to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <variant>
#include <vector>

#include "LearningCore/catalog/CatalogTransport.h"
#include "LearningCore/foundation/PlatformErrors.h"

namespace lc::testing {

class FakeTransport {
 public:
  explicit FakeTransport(bool honoursCancellation = false) : state_(std::make_shared<State>()) {
    state_->honoursCancellation = honoursCancellation;
  }

  void answer(CatalogHTTPReply reply) { push(std::move(reply)); }
  void fail(std::exception_ptr error) { push(std::move(error)); }

  // The function to hand to the loader; it shares this fake's state, so it
  // may outlive the fake.
  [[nodiscard]] CatalogTransport transport() const {
    return [state = state_](const HTTPRequest& request, std::stop_token cancellation) {
      std::unique_lock lock(state->mutex);
      const std::size_t index = state->requests.size();
      state->requests.push_back(request);
      state->changed.notify_all();
      const auto ready = [&] { return state->script.size() > index; };
      if (state->honoursCancellation) {
        if (!state->changed.wait(lock, cancellation, ready)) throw CancellationError();
      } else {
        state->changed.wait(lock, ready);
      }
      const Answer& next = state->script[index];
      if (const auto* error = std::get_if<std::exception_ptr>(&next))
        std::rethrow_exception(*error);
      return std::get<CatalogHTTPReply>(next);
    };
  }

  [[nodiscard]] std::vector<HTTPRequest> requests() const {
    std::scoped_lock lock(state_->mutex);
    return state_->requests;
  }
  [[nodiscard]] std::size_t requestCount() const {
    std::scoped_lock lock(state_->mutex);
    return state_->requests.size();
  }

  // Waits (up to ten seconds) until `count` requests have arrived.
  [[nodiscard]] bool awaitRequests(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::seconds(10),
                                    [&] { return state_->requests.size() >= count; });
  }

 private:
  using Answer = std::variant<CatalogHTTPReply, std::exception_ptr>;

  struct State {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool honoursCancellation = false;
    std::vector<Answer> script;
    std::vector<HTTPRequest> requests;
  };

  void push(Answer answer) {
    {
      std::scoped_lock lock(state_->mutex);
      state_->script.push_back(std::move(answer));
    }
    state_->changed.notify_all();
  }

  std::shared_ptr<State> state_;
};

}  // namespace lc::testing
