// The learner state and the two remote catalogs.
#include <cstdio>

#include "LearningCore/phrases/PhraseCatalog.h"
#include "LearningCore/songs/SongCatalog.h"
#include "LearningCore/study/AppState.h"
#include "LearningCore/study/StateRepository.h"
#include "bench/Inputs.h"

namespace bench {
namespace {

// Pads the number with zeros to at least `width` digits, so numbered("w", 42) gives "w00042"; a
// longer number is kept whole. Ids built here refer to each other by this text, so prefix and
// width must agree wherever the same id is built.
std::string numbered(std::string_view prefix, std::size_t number, int width = 5) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*zu", width, number);
  return std::string(prefix) + digits;
}

// A text of exactly `length` characters (ASCII, so characters are bytes),
// made of words and ending in a letter.
std::string textOfLength(Random& random, std::size_t length) {
  // `length` must be at least 1, because back() below needs a character to look at.
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += englishWords(random, 1);
  }
  // The loop stops at or past `length`, so the last word may be cut short.
  text.resize(length);
  // The cut can fall just after a separator; replacing the space, not dropping it, keeps the
  // length exact.
  if (text.back() == ' ') text.back() = 'x';
  return text;
}

// A Vietnamese text of exactly `length` characters. The vocabulary is
// precomposed (one code point per letter), so characters are the bytes that
// start a UTF-8 sequence; such a text takes more bytes than characters.
std::string vietnameseTextOfLength(Random& random, std::size_t length) {
  auto characters = [](std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
  };
  std::string text;
  std::size_t count = 0;
  for (;;) {
    const std::string word = vietnameseWords(random, 1);
    // The extra 1 counts the space that goes before each word but the first.
    const std::size_t added = characters(word) + (text.empty() ? 0 : 1);
    // A word that does not fit is left out whole, since cutting at a byte count could split a
    // multi-byte letter.
    if (count + added > length) break;
    if (!text.empty()) text += ' ';
    text += word;
    count += added;
  }
  // One 'a' is one byte and one character, so padding closes the gap exactly. If 5 characters
  // remain and the next word with its space needs 9, five letters are joined to the last word. A
  // length below that of the first word gives nothing but padding.
  text.append(length - count, 'a');
  return text;
}

}  // namespace

// One generator feeds the whole state, so adding, removing or moving a draw changes what is
// generated after it. The bookmarked words end at w01393, within the 5,000 words that get progress
// records below.
lc::AppState heavyLearnerState(std::size_t reviews) {
  Random random(3);
  lc::AppState state;
  state.settings.onboardingDone = true;
  state.settings.dailyGoal = 10;
  for (std::size_t i = 0; i < 200; ++i) state.bookmarks.insert(numbered("w", i * 7));
  for (std::size_t i = 0; i < 50; ++i) state.phraseBookmarks.insert(numbered("phrase-", i * 13));
  for (std::size_t i = 0; i < 5'000; ++i) {
    lc::WordProgress progress;
    // Whole seconds from 30 days before benchNow to just under 30 days after it, so part of the
    // words are overdue and part are not.
    progress.dueAt = benchNow + static_cast<double>(random.below(60 * 86'400)) - 30 * 86'400.0;
    progress.stage = static_cast<std::int64_t>(random.below(5));
    progress.streak = static_cast<std::int64_t>(random.below(6));
    // A streak of 0 leaves lastSuccess at its default; any other streak puts it one day before the
    // due date.
    if (progress.streak > 0) progress.lastSuccess = progress.dueAt - 86'400.0;
    state.progress.emplace(numbered("w", i), progress);
  }
  state.reviews.reserve(reviews);
  std::string session;
  // `session` keeps its value between iterations and after the loop: reviews 0 to 19 share the
  // first id, 20 to 39 the second. With 50,000 reviews the last session is number 2,499.
  for (std::size_t i = 0; i < reviews; ++i) {
    // Twenty reviews per study session.
    if (i % 20 == 0) session = numbered("0F9A2C3E-5B7D-4E1F-8A2B-", i / 20, 12);
    // Drawn from the same 5,000 numbers as the progress records, so each review belongs to a word
    // that has one.
    const std::string wordID = numbered("w", random.below(5'000));
    // Times rise by 690 seconds from 400 days before benchNow. At 50,000 reviews the last falls
    // about 17 hours before it; beyond 50,087 they would pass it. Members in braces are
    // initialized in order, which fixes the order of the three random draws.
    state.reviews.push_back(lc::ReviewEvent{
        .id = session + ":" + wordID,
        .wordID = wordID,
        .at = benchNow - 400 * 86'400.0 + static_cast<double>(i) * 690.0,
        .rating = lc::allRatingCases[random.below(3)],
        .wasNew = random.below(10) == 0,
        .wasDue = random.below(4) != 0,
    });
  }
  std::vector<std::string> sessionWords;
  for (std::size_t i = 0; i < 20; ++i) sessionWords.push_back(numbered("w", 100 + i));
  // Reuses the id of the last review session, with the cursor inside the list of 20 words.
  state.session = lc::StudySession{.id = session, .wordIDs = sessionWords, .cursor = 3};
  for (std::size_t i = 0; i < 500; ++i) {
    lc::SpeakingAttempt attempt;
    attempt.id = numbered("7C1E4B2A-9D3F-4A5B-8C6D-", i, 12);
    // The 500 attempts share 40 exercises, so an exercise has 12 or 13 attempts.
    attempt.exerciseID = numbered("exercise-", i % 40, 3);
    attempt.title = englishWords(random, 4);
    attempt.mode = i % 2 == 0 ? "shadowing" : "freeSpeaking";
    attempt.reference = englishWords(random, 10);
    attempt.createdAt = benchNow - static_cast<double>(i) * 3'600.0;
    attempt.audioFilename = attempt.id + ".m4a";
    attempt.duration = 4.5 + static_cast<double>(i % 7);
    attempt.status = "recorded";
    attempt.locale = "en-US";
    // The same parity chose the mode above, so the assessed attempts are the shadowing ones.
    if (i % 2 == 0) {
      lc::AssessmentResult result;
      result.requestId = numbered("req-", i);
      // Reads the reference set above, which must therefore come first; the transcript matches it
      // word for word.
      result.transcript = *attempt.reference;
      result.accuracy = 80.5;
      result.fluency = 71.0;
      result.completeness = 100.0;
      result.prosody = 64.25;
      std::vector<lc::WordAssessment> words;
      // These words are drawn anew, not taken from the transcript. Accuracy covers 0 to 100
      // inclusive.
      for (std::size_t w = 0; w < 10; ++w) {
        words.push_back({.word = englishWords(random, 1),
                         .accuracy = static_cast<double>(random.below(101)),
                         .errorType = "None"});
      }
      result.words = std::move(words);
      result.feedback = std::vector<std::string>{vietnameseWords(random, 8)};
      result.provider = "azure";
      result.rubricVersion = "2024-01";
      result.status = "Success";
      result.contentScores = std::map<std::string, double>{{"grammar", 75}, {"vocabulary", 82}};
      // Replaces the "recorded" status that attempts without a result keep.
      attempt.status = "completed";
      attempt.result = std::move(result);
    }
    state.attempts.push_back(std::move(attempt));
  }
  return state;
}

lc::PhraseCatalog phraseCatalog(std::size_t phrases) {
  Random random(4);
  lc::PhraseCatalog catalog;
  // Topics come first because the phrases below copy their ids.
  for (std::size_t t = 0; t < 20; ++t) {
    catalog.topics.push_back(lc::PhraseTopic{.id = numbered("topic-", t, 2),
                                             .titleVi = vietnameseWords(random, 3),
                                             .subtitleVi = vietnameseWords(random, 6)});
  }
  catalog.phrases.reserve(phrases);
  for (std::size_t i = 0; i < phrases; ++i) {
    lc::Phrase phrase;
    phrase.id = numbered("phrase-", i);
    phrase.textEn = englishWords(random, 3 + random.below(5));
    phrase.meaningVi = vietnameseWords(random, 3 + random.below(5));
    phrase.usageVi = vietnameseWords(random, 8 + random.below(6));
    phrase.exampleEn = englishWords(random, 8 + random.below(5));
    phrase.exampleVi = vietnameseWords(random, 8 + random.below(5));
    // Topics are dealt in turn: phrase 23 goes to topic-03, and 10,000 phrases give each topic
    // 500.
    phrase.topicID = catalog.topics[i % catalog.topics.size()].id;
    // A lesson holds 100 phrases, counted from 1: phrase 250 is in lesson 3.
    phrase.sourceLesson = "Bài " + std::to_string(1 + i / 100);
    if (i % 5 == 0) {
      phrase.facebookReelURL =
          "https://www.facebook.com/reel/" + std::to_string(1'000'000'000 + i) + "/";
    }
    catalog.phrases.push_back(std::move(phrase));
  }
  return catalog;
}

// `linesPerSong` must be at least 1, as it divides the duration and wraps the insights' line
// index. It must also leave slots longer than 250 ms, or lines with a gap would have no length.
lc::SongCatalog maximalSongCatalog(std::size_t linesPerSong, std::size_t insightsPerSong) {
  Random random(5);
  lc::SongCatalog catalog;
  catalog.revision = "2026-12-15";
  constexpr std::int64_t duration = 1'800'000;
  for (std::size_t s = 0; s < 500; ++s) {
    lc::Song song;
    // Every song id is 80 characters long, the longest valid id.
    song.id = numbered("song-", s, 4);
    // "song-0007" has 9 characters, so 71 are filled in. The number in front keeps the ids
    // distinct.
    song.id.append(80 - song.id.size(), s % 2 == 0 ? 'x' : '_');
    song.title = textOfLength(random, s % 5 == 0 ? 200 : 30);
    song.artist = textOfLength(random, s % 7 == 0 ? 200 : 16);
    song.mediaURL = "https://cdn.example.com/audio/" + song.id + (s % 2 == 0 ? ".mp3" : ".MP4") +
                    "?v=" + std::to_string(s);
    song.durationMs = duration;
    if (s % 3 == 0) song.attribution = vietnameseTextOfLength(random, 2'000);
    const std::int64_t slot = duration / static_cast<std::int64_t>(linesPerSong);
    for (std::size_t l = 0; l < linesPerSong; ++l) {
      lc::SongCue cue;
      cue.id = numbered("line-", l, 4);
      cue.startMs = static_cast<std::int64_t>(l) * slot;
      // Lines touch every fourth time, leave a gap otherwise.
      cue.endMs = cue.startMs + (l % 4 == 0 ? slot : slot - 250);
      cue.textEn =
          l % 10 == 9 ? textOfLength(random, 2'000) : englishWords(random, 6 + random.below(7));
      // Even lines have a meaning. The longest meanings fall on lines ending in 8, the longest
      // English on lines ending in 9, so no line carries both.
      if (l % 2 == 0) {
        cue.meaningVi = l % 10 == 8 ? vietnameseTextOfLength(random, 2'000)
                                    : vietnameseWords(random, 6 + random.below(6));
      }
      song.lyrics.push_back(std::move(cue));
    }
    for (std::size_t n = 0; n < insightsPerSong; ++n) {
      lc::SongInsight insight;
      insight.id = numbered("insight-", n, 3);
      insight.cueID = song.lyrics[(n * 7) % linesPerSong].id;
      insight.term = n % 5 == 0 ? textOfLength(random, 200) : englishWords(random, 2);
      insight.meaningVi =
          n % 5 == 1 ? vietnameseTextOfLength(random, 1'000) : vietnameseWords(random, 4);
      // Notes exist for even n, so the longest note appears at n = 2, 12, 22 and so on. At least
      // three insights are needed to reach the three length limits.
      if (n % 2 == 0) {
        insight.noteVi =
            n % 5 == 2 ? vietnameseTextOfLength(random, 2'000) : vietnameseWords(random, 12);
      }
      song.insights.push_back(std::move(insight));
    }
    catalog.songs.push_back(std::move(song));
  }
  return catalog;
}

lc::Song songWithLines(std::size_t lines) {
  Random random(6);
  lc::Song song;
  song.id = "song-mask";
  song.title = "Mask";
  song.artist = "Bench";
  // Each line has 1,500 ms and is shown for 1,400, so the song ends 100 ms after its last cue.
  song.durationMs = static_cast<std::int64_t>(lines) * 1'500;
  static constexpr std::string_view tails[] = {"", ",", " —", "!", " (oh)", "?"};
  for (std::size_t l = 0; l < lines; ++l) {
    lc::SongCue cue;
    cue.id = numbered("line-", l, 4);
    cue.startMs = static_cast<std::int64_t>(l) * 1'500;
    cue.endMs = cue.startMs + 1'400;
    cue.textEn = englishWords(random, 6 + random.below(7));
    // Mixes straight and typographic apostrophes, one word having two, before the tail adds its
    // punctuation.
    if (l % 3 == 0) cue.textEn += " don't it’s rock'n'roll";
    cue.textEn += tails[random.below(std::size(tails))];
    song.lyrics.push_back(std::move(cue));
  }
  return song;
}

void writeHeavyLearnerState(const std::filesystem::path& file) {
  const lc::StateRepository repository(file);
  // Saving takes the result of lock() as an argument, so the write goes through the repository's
  // own locking. The state has the default 50,000 reviews.
  repository.save(heavyLearnerState(), repository.lock());
}

}  // namespace bench
