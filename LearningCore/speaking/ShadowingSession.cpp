/*
 * Steps a drill through its phases by checking the current phase before a move and, for the
 * countdown, the run's token as well. Starting, reviewing and cancelling go through startRun,
 * which replaces the token and so invalidates those handed out before. finishListening,
 * startCountdown and tick move within a run and leave the token alone.
 */
#include "LearningCore/speaking/ShadowingSession.h"

namespace lc {

ShadowingSession::ShadowingSession() : generation_(Uuid::random()) {}

bool ShadowingSession::isBusy() const {
  switch (phase_) {
    case Phase::listening:
    case Phase::preparing:
    case Phase::countdown:
    case Phase::shadowing: return true;
    case Phase::ready:
    case Phase::review: return false;
  }
  return false;
}

Uuid ShadowingSession::startRun(Phase phase) {
  generation_ = Uuid::random();
  phase_ = phase;
  return generation_;
}

std::optional<Uuid> ShadowingSession::listen() {
  if (isBusy()) return std::nullopt;
  return startRun(Phase::listening);
}

std::optional<Uuid> ShadowingSession::prepare() {
  if (isBusy()) return std::nullopt;
  return startRun(Phase::preparing);
}

void ShadowingSession::finishListening() {
  if (phase_ == Phase::listening) phase_ = Phase::ready;
}

bool ShadowingSession::startCountdown(const Uuid& token) {
  if (token != generation_ || phase_ != Phase::preparing) return false;
  remaining_ = countdownSteps;
  phase_ = Phase::countdown;
  return true;
}

bool ShadowingSession::tick(const Uuid& token) {
  if (token != generation_ || phase_ != Phase::countdown) return false;
  // From countdownSteps = 3 the ticks leave 2, 1 and 0, so the third one gets past the check
  // below.
  --remaining_;
  if (remaining_ > 0) return false;
  phase_ = Phase::shadowing;
  return true;
}

void ShadowingSession::reviewRecording() {
  startRun(Phase::review);
  remaining_ = 0;
}

void ShadowingSession::cancel() {
  startRun(Phase::ready);
  remaining_ = 0;
}

}  // namespace lc
