// The offline assessor's rubric on passes made up here: which reference word
// gets which verdict, what the feedback says of them, and the overall scores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Speech/Scoring.h"

namespace quivo::speech {
namespace {

AlignedWord word(const std::string& text, int start, int end, double scorePerFrame = 0) {
  return {.word = text, .start = start, .end = end, .scorePerFrame = scorePerFrame};
}

std::vector<ReferenceWord> reference(const std::string& text) { return splitReference(text); }

std::string verdicts(const lc::AssessmentResult& result) {
  std::string out;
  for (const auto& w : *result.words) out += w.word + ":" + w.errorType + " ";
  return out;
}

TEST(ScoringTest, ReferenceWordsArePlainKeys) {
  const auto words =
      splitReference("  \u201CDon\u2019t\u201D stop\u2014well-known; 'Rock' N' Roll!? ");
  std::vector<std::string> keys, shown;
  for (const auto& w : words) {
    keys.push_back(w.key);
    shown.push_back(w.shown);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"don't", "stop", "well", "known", "rock", "n", "roll"}));
  EXPECT_EQ(shown.front(), "Don't");
  EXPECT_TRUE(splitReference(" ?! -- ").empty());
}

TEST(ScoringTest, VerdictsFollowTheForcedAndFreePasses) {
  // "the cat sat on the mat": the free pass heard "the cat sat dog the mat"
  // and the forced pass fit "on" badly and "mat" not at all (too short).
  const auto words = reference("The cat sat on the mat.");
  const Pass forced{
      .complete = true,
      .words = {word("the", 0, 20), word("cat", 21, 50), word("sat", 51, 80),
                word("on", 81, 100, -5), word("the", 101, 120), word("mat", 121, 122)}};
  const Pass heard{.complete = true,
                   .words = {word("the", 0, 20), word("cat", 21, 50), word("sat", 51, 80),
                             word("dog", 81, 100), word("the", 101, 120), word("big", 121, 125)}};
  const auto result = scoreScripted(words, forced, heard);
  // The free pass's extra words are not listed: only a grammar pass could
  // find insertions, and this one has no place for them.
  EXPECT_EQ(verdicts(result), "The:None cat:None sat:None on:Omission the:None mat:Omission ");
  EXPECT_EQ(result.transcript, "the cat sat dog the big");
  EXPECT_NEAR(*result.completeness, 100.0 * 4 / 6, 0.1);
  EXPECT_EQ(result.status, "partial");
  EXPECT_TRUE(result.hasValidScores());
  // Only the reference's words count in the accuracy: four at 100, two low.
  EXPECT_LT(*result.accuracy, 100.0 * 4 / 6 + 1);
  ASSERT_TRUE(result.feedback);
  EXPECT_NE(result.feedback->at(1).find("\u201Con\u201D"), std::string::npos)
      << result.feedback->at(1);
  EXPECT_NE(result.feedback->at(1).find("\u201Cmat\u201D"), std::string::npos)
      << result.feedback->at(1);
}

// The feedback and the marks come from one verdict per word: the "all clear"
// line only when no word is marked, and the words to practise are exactly
// the marked ones, weakest first.
TEST(ScoringTest, FeedbackSaysWhatTheMarksShow) {
  const std::string allClear = "Các từ đều được nhận ra rõ ràng. Hãy giữ nhịp nói này.";
  struct Case {
    const char* name;
    std::vector<double> sounds;  // per frame, for "wake up early"
    std::vector<std::string> heard;
    const char* verdicts;
    const char* practice;  // the line naming words to practise, or ""
  };
  const Case cases[] = {
      {"clear, the free pass hearing extra words",
       {0, 0, 0},
       {"uh", "wake", "the", "up", "early", "now"},
       "Wake:None up:None early:None ",
       ""},
      {"clear, the free pass hearing nothing", {0, 0, 0}, {}, "Wake:None up:None early:None ", ""},
      {"one word unclear",
       {0, -0.006, 0},
       {"wake", "early"},
       "Wake:None up:Mispronunciation early:None ",
       "Hãy luyện thêm: \u201Cup\u201D."},
      {"one unclear, one missed",
       {-0.006, 0, -0.01},
       {"up"},
       "Wake:Mispronunciation up:None early:Omission ",
       "Hãy luyện thêm: \u201Cearly\u201D, \u201CWake\u201D."},
  };
  const auto words = reference("Wake up early");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pass forced{.complete = true};
    for (std::size_t i = 0; i < words.size(); ++i) {
      const int start = static_cast<int>(i) * 40;
      forced.words.push_back(word(words[i].key, start, start + 30, c.sounds[i]));
    }
    Pass heard{.complete = true};
    for (std::size_t i = 0; i < c.heard.size(); ++i) {
      const int start = static_cast<int>(i) * 20;
      heard.words.push_back(word(c.heard[i], start, start + 15));
    }
    const auto result = scoreScripted(words, forced, heard);
    EXPECT_EQ(verdicts(result), c.verdicts);
    const auto& lines = *result.feedback;
    const bool marked = std::string(c.practice) != "";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), allClear), marked ? 0 : 1);
    if (marked) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.practice), lines.end()) << lines.front();
    }
    for (const std::string& line : lines) {
      if (!marked) EXPECT_EQ(line.find("luyện thêm"), std::string::npos) << line;
    }
  }
}

TEST(ScoringTest, AWordTheFreePassMissedCanStillBeClear) {
  const auto words = reference("wake up");
  const Pass forced{.complete = true, .words = {word("wake", 0, 30), word("up", 31, 50)}};
  const Pass heard{.complete = true, .words = {word("wake", 0, 30)}};
  const auto result = scoreScripted(words, forced, heard);
  EXPECT_EQ(verdicts(result), "wake:None up:None ");
  EXPECT_EQ(result.status, "completed");
  EXPECT_EQ(result.completeness, 100);
  EXPECT_LT(result.words->at(1).accuracy, result.words->at(0).accuracy);
}

TEST(ScoringTest, NothingAlignedScoresZeroAndSaysSo) {
  const auto words = reference("wake up early");
  const auto result = scoreScripted(words, Pass{}, Pass{});
  EXPECT_EQ(verdicts(result), "wake:Omission up:Omission early:Omission ");
  EXPECT_EQ(result.accuracy, 0);
  EXPECT_EQ(result.completeness, 0);
  EXPECT_EQ(result.fluency, 0);
  EXPECT_EQ(result.status, "partial");
  EXPECT_EQ(result.transcript, "");
  EXPECT_GE(result.feedback->size(), 2u);
  EXPECT_TRUE(result.hasValidScores());
}

TEST(ScoringTest, WordsOutsideTheDictionaryAreListedUnscored) {
  auto words = reference("Hello Zyxwv");
  words[1].known = false;
  const Pass forced{.complete = true, .words = {word("hello", 0, 40)}};
  const auto result = scoreScripted(words, forced, forced);
  ASSERT_EQ(result.words->size(), 2u);
  EXPECT_FALSE(result.words->at(1).accuracy);
  EXPECT_EQ(result.completeness, 100);
  EXPECT_NE(result.message->find("Zyxwv"), std::string::npos);
}

TEST(ScoringTest, ExtremeScoresStayInRange) {
  for (const double score : {0.0, -1e9, 1e9, -std::numeric_limits<double>::infinity()}) {
    EXPECT_GE(soundAccuracy(score), 0);
    EXPECT_LE(soundAccuracy(score), 100);
  }
  const Pass heard{.complete = true, .words = {word("a", 0, 0, -1e300), word("b", 5, 4000, 1e300)}};
  EXPECT_TRUE(scoreUnscripted(heard).hasValidScores());
  EXPECT_TRUE(scoreScripted(reference("a b"), heard, heard).hasValidScores());
}

TEST(ScoringTest, FluencyFallsWithLongPausesAndOddRates) {
  // Ten words at 150 a minute with no pause, then with a long pause, then
  // at 30 a minute.
  std::vector<AlignedWord> steady, paused, slow;
  for (int i = 0; i < 10; ++i) {
    steady.push_back(word("w", i * 40, i * 40 + 39));
    paused.push_back(word("w", i * 40 + (i >= 5 ? 200 : 0), i * 40 + 39 + (i >= 5 ? 200 : 0)));
    slow.push_back(word("w", i * 200, i * 200 + 39));
  }
  EXPECT_EQ(fluencyOf(steady), 100);
  EXPECT_LT(fluencyOf(paused), 80);
  EXPECT_LT(fluencyOf(slow), 20);
  EXPECT_EQ(fluencyOf({}), 0);
}

TEST(ScoringTest, UnscriptedAttemptsHaveNoCompleteness) {
  const Pass heard{.complete = true,
                   .words = {word("i", 0, 10), word("like", 11, 40), word("tea", 41, 70)}};
  const auto result = scoreUnscripted(heard);
  EXPECT_FALSE(result.completeness);
  EXPECT_EQ(result.transcript, "i like tea");
  EXPECT_EQ(result.words->size(), 3u);
  EXPECT_EQ(result.status, "completed");
  const auto silent = scoreUnscripted(Pass{});
  EXPECT_EQ(silent.status, "partial");
  EXPECT_EQ(silent.accuracy, 0);
  EXPECT_GE(silent.feedback->size(), 1u);
}

}  // namespace
}  // namespace quivo::speech
