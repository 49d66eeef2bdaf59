/*
 * Drives a shadowing session through its phases and checks which calls may move it. Listening
 * leads from ready back to ready, while a recording run goes through preparing, countdown and
 * shadowing to review. listen() and prepare() hand back a generation token, and startCountdown()
 * and tick() must present the current one to have an effect. cancel() and reviewRecording() change
 * the generation, so a late call from an abandoned run does nothing.
 */
#include <gtest/gtest.h>

#include "LearningCore/speaking/ShadowingSession.h"

namespace lc {
namespace {

using Phase = ShadowingSession::Phase;

TEST(ShadowingSessionTest, NewSessionIsReadyAndIdle) {
  const ShadowingSession session;
  EXPECT_EQ(session.phase(), Phase::ready);
  EXPECT_FALSE(session.isBusy());
  EXPECT_EQ(session.remaining(), 0);
  // Two new sessions differ in generation, so a token from one does not match the other.
  EXPECT_NE(session.generation(), ShadowingSession().generation());
}

TEST(ShadowingSessionTest, FullDrillRunsThroughEveryPhase) {
  ShadowingSession session;
  const std::optional<Uuid> listening = session.listen();
  ASSERT_TRUE(listening);
  EXPECT_EQ(session.generation(), *listening);
  EXPECT_EQ(session.phase(), Phase::listening);
  EXPECT_TRUE(session.isBusy());

  session.finishListening();
  EXPECT_EQ(session.phase(), Phase::ready);
  EXPECT_EQ(session.generation(), *listening);  // finishing keeps the token

  const std::optional<Uuid> run = session.prepare();
  ASSERT_TRUE(run);
  // finishListening() kept the old token, so it is prepare() that retires it by issuing a new one.
  EXPECT_NE(*run, *listening);
  EXPECT_EQ(session.phase(), Phase::preparing);
  EXPECT_TRUE(session.isBusy());

  EXPECT_TRUE(session.startCountdown(*run));
  EXPECT_EQ(session.phase(), Phase::countdown);
  EXPECT_EQ(session.remaining(), 3);

  // The countdown goes 3, 2, 1, 0 in three ticks. tick() returns true on the one that reaches 0,
  // which is also the one that enters shadowing.
  EXPECT_FALSE(session.tick(*run));
  EXPECT_EQ(session.remaining(), 2);
  EXPECT_FALSE(session.tick(*run));
  EXPECT_EQ(session.remaining(), 1);
  EXPECT_EQ(session.phase(), Phase::countdown);
  EXPECT_TRUE(session.tick(*run));
  EXPECT_EQ(session.remaining(), 0);
  EXPECT_EQ(session.phase(), Phase::shadowing);
  EXPECT_TRUE(session.isBusy());
  EXPECT_FALSE(session.tick(*run));  // a fourth tick finds no countdown
  EXPECT_EQ(session.remaining(), 0);
  EXPECT_EQ(session.phase(), Phase::shadowing);

  session.reviewRecording();
  EXPECT_EQ(session.phase(), Phase::review);
  EXPECT_FALSE(session.isBusy());
  EXPECT_NE(session.generation(), *run);

  const std::optional<Uuid> again = session.prepare();  // another go from review
  ASSERT_TRUE(again);
  EXPECT_EQ(session.phase(), Phase::preparing);
}

TEST(ShadowingSessionTest, RunsDoNotStartWhileBusy) {
  ShadowingSession session;
  const std::optional<Uuid> first = session.listen();
  ASSERT_TRUE(first);
  // A refused start returns an empty optional and leaves token and phase alone, so the run under
  // way can go on.
  EXPECT_FALSE(session.listen());
  EXPECT_FALSE(session.prepare());
  EXPECT_EQ(session.generation(), *first);
  EXPECT_EQ(session.phase(), Phase::listening);

  session.cancel();
  const std::optional<Uuid> run = session.prepare();
  ASSERT_TRUE(run);
  EXPECT_FALSE(session.listen());
  EXPECT_FALSE(session.prepare());
  session.finishListening();  // not listening: ignored
  EXPECT_EQ(session.phase(), Phase::preparing);
  EXPECT_EQ(session.generation(), *run);
}

TEST(ShadowingSessionTest, StaleTokensChangeNothing) {
  ShadowingSession session;
  // The dereference needs a filled optional, which holds because a new session is idle.
  const Uuid listening = *session.listen();
  session.finishListening();
  const Uuid run = *session.prepare();

  // The phase is right for a countdown, so the refusal can come only from the old token.
  EXPECT_FALSE(session.startCountdown(listening));
  EXPECT_EQ(session.phase(), Phase::preparing);
  EXPECT_EQ(session.remaining(), 0);

  ASSERT_TRUE(session.startCountdown(run));
  // The stale token leaves the count at 3; the current one then takes it to 2.
  EXPECT_FALSE(session.tick(listening));
  EXPECT_EQ(session.remaining(), 3);
  EXPECT_FALSE(session.tick(run));
  EXPECT_FALSE(session.startCountdown(run));  // no longer preparing
  // Still 2, so the refused startCountdown() did not set the count back to 3.
  EXPECT_EQ(session.remaining(), 2);
  EXPECT_EQ(session.phase(), Phase::countdown);

  session.cancel();
  EXPECT_EQ(session.phase(), Phase::ready);
  EXPECT_EQ(session.remaining(), 0);
  EXPECT_FALSE(session.tick(run));
  EXPECT_FALSE(session.startCountdown(run));
  EXPECT_EQ(session.phase(), Phase::ready);
  EXPECT_EQ(session.remaining(), 0);

  // A late countdown of the abandoned run cannot drive a new one either.
  const Uuid next = *session.prepare();
  // The session is preparing again, so a check of the phase alone would accept this call; the
  // token tells the two runs apart.
  EXPECT_FALSE(session.startCountdown(run));
  EXPECT_EQ(session.phase(), Phase::preparing);
  EXPECT_TRUE(session.startCountdown(next));
}

TEST(ShadowingSessionTest, ReviewAndCancelEndAnyRun) {
  ShadowingSession session;
  const Uuid initial = session.generation();
  session.reviewRecording();  // even from ready
  EXPECT_EQ(session.phase(), Phase::review);
  EXPECT_FALSE(session.isBusy());
  EXPECT_NE(session.generation(), initial);
  // Review counts as idle, so a new run may start from it.
  EXPECT_TRUE(session.listen());

  const Uuid before = session.generation();
  session.cancel();
  EXPECT_EQ(session.phase(), Phase::ready);
  EXPECT_NE(session.generation(), before);

  const Uuid run = *session.prepare();
  ASSERT_TRUE(session.startCountdown(run));
  session.reviewRecording();  // mid-countdown
  EXPECT_EQ(session.phase(), Phase::review);
  // Leaving the countdown early clears the 3 that were still left.
  EXPECT_EQ(session.remaining(), 0);
  EXPECT_FALSE(session.tick(run));
  EXPECT_EQ(session.phase(), Phase::review);
}

}  // namespace
}  // namespace lc
