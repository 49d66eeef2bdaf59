// The state machine behind one shadowing drill: listen to a model sentence,
// count down, speak along while recorded, review the recording. It holds no
// audio and no timers; the host app calls the operations as things happen and
// reads `phase`, `remaining` and `isBusy` to draw the screen.
//
// Every run started by `listen` or `prepare` gets a fresh token in
// `generation`. `startCountdown` and `tick` carry the token of their run and
// are refused once it is no longer current, so late callbacks of an abandoned
// run change nothing. `reviewRecording` and `cancel` always replace the token.
//
// A plain value without locking: its holder changes it from one thread at a
// time. Calls out of turn decline (return false or nothing) and change nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "LearningCore/foundation/Uuid.h"

namespace lc {

class ShadowingSession {
 public:
  enum class Phase { ready, listening, preparing, countdown, shadowing, review };

  // Countdown steps between `startCountdown` and speaking.
  static constexpr std::int64_t countdownSteps = 3;

  // Ready, nothing remaining, a fresh token.
  ShadowingSession();

  [[nodiscard]] Phase phase() const { return phase_; }
  // Countdown steps left; meaningful in `countdown`.
  [[nodiscard]] std::int64_t remaining() const { return remaining_; }
  // The token of the current run.
  [[nodiscard]] const Uuid& generation() const { return generation_; }
  // True from the start of a run until it is reviewed or cancelled:
  // listening, preparing, countdown and shadowing.
  [[nodiscard]] bool isBusy() const;

  // From ready or review: starts playing the model (phase listening) and
  // returns the new run's token. Nothing when busy.
  std::optional<Uuid> listen();
  // From ready or review: starts a recording run (phase preparing) and returns
  // the new run's token. Nothing when busy.
  std::optional<Uuid> prepare();
  // The model finished playing: listening becomes ready, keeping the token.
  // Carries no token, so call it only for the current listening run. Ignored
  // in any other phase.
  void finishListening();
  // For the current run while preparing: `remaining` becomes 3 and the phase
  // countdown. False, changing nothing, otherwise.
  bool startCountdown(const Uuid& token);
  // For the current run during the countdown: one step less; at 0 the phase
  // becomes shadowing. True only for the tick that started shadowing.
  bool tick(const Uuid& token);
  // Ends the current run in any phase: phase review, `remaining` 0, new token.
  void reviewRecording();
  // Ends the current run in any phase: phase ready, `remaining` 0, new token.
  void cancel();

 private:
  Uuid startRun(Phase phase);

  Phase phase_ = Phase::ready;
  std::int64_t remaining_ = 0;
  Uuid generation_;
};

}  // namespace lc
