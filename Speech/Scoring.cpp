/*
 * Turns recogniser passes into scores, word verdicts and Vietnamese feedback. A scripted attempt
 * starts with splitReference; once the `known` flags are set, scoreScripted joins the forced pass
 * (how well the sounds fit, and when) with the free pass (whether a word was heard unprompted). An
 * unscripted attempt has the free pass alone. Both routes blend sound and recognition with the
 * same weights, take fluency from word timings and build feedback from the verdicts already given.
 * No state is kept between calls.
 */
#include "Speech/Scoring.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quivo::speech {
namespace {

// Word verdicts from a word's accuracy.
constexpr double clearAccuracy = 60;  // at or above: "None"
// A word the free pass heard but whose sounds score 0 gets exactly 20, so being heard is enough to
// avoid "Omission". An unheard word needs a sound score of about 25, as 0.8 * 25 = 20.
constexpr double heardAccuracy = 20;  // at or above: "Mispronunciation"; below: "Omission"
// How much of a word's accuracy its sounds and the free recognition carry.
constexpr double soundShare = 0.8;
// Added whole when the free pass matched the word. With soundShare it caps accuracy at 0.8 * 100 +
// 20 = 100. A heard word becomes "None" from a sound score of 50, an unheard one from 75.
constexpr double heardBonus = 20;
// A forced word shorter than this (in frames of 10 ms) was not said.
constexpr int minimumWordFrames = 3;
// A silence between two words longer than this (frames) is a pause.
constexpr int longPauseFrames = 30;

double round1(double value) { return std::round(value * 10) / 10; }

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Bytes from 0x80 up count as part of a word, so a UTF-8 letter such as é does not split it.
bool isWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         c == '\'';
}

// Which heard word each reference key matched (edit distance alignment), or
// -1.
std::vector<int> alignWords(const std::vector<std::string>& reference,
                            const std::vector<AlignedWord>& heard) {
  const std::size_t n = reference.size(), m = heard.size();
  // cost[i][j] is the fewest edits that turn the first i reference keys into the first j heard
  // words. Row 0 and column 0 are pure insertions and deletions.
  std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) cost[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) cost[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const int same = reference[i - 1] == heard[j - 1].word ? 0 : 1;
      cost[i][j] = std::min({cost[i - 1][j - 1] + same, cost[i - 1][j] + 1, cost[i][j - 1] + 1});
    }
  }
  std::vector<int> matchOf(n, -1);
  std::size_t i = n, j = m;
  // Walks back from the full texts, taking the diagonal when costs tie. Reference "i eat rice"
  // against heard "i rice" costs 1 and gives {0, -1, 1}. A substitution also takes the diagonal
  // but leaves its key at -1.
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 &&
        cost[i][j] == cost[i - 1][j - 1] + (reference[i - 1] == heard[j - 1].word ? 0 : 1)) {
      if (reference[i - 1] == heard[j - 1].word) matchOf[i - 1] = static_cast<int>(j - 1);
      --i;
      --j;
    } else if (i > 0 && cost[i][j] == cost[i - 1][j] + 1) {
      --i;
    } else {
      // j is above 0 here: in column 0 the cost grows by 1 per row, so the branch before this one
      // takes those cells.
      --j;
    }
  }
  return matchOf;
}

std::string verdict(double accuracy) {
  if (accuracy >= clearAccuracy) return "None";
  if (accuracy >= heardAccuracy) return "Mispronunciation";
  return "Omission";
}

std::string quotedList(const std::vector<std::string>& words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\u201C" + words[i] + "\u201D";
  }
  return out;
}

std::string number(double value) { return std::to_string(static_cast<int>(std::lround(value))); }

// Up to three words to practise: those marked (any verdict but "None"),
// weakest first. The app colours words by the same verdicts, so the lines
// and the marks say one thing.
std::vector<std::string> weakestWords(const std::vector<lc::WordAssessment>& words) {
  // Points into `words`, so the list must not change or be moved from until the names are copied
  // out. Words without an accuracy (outside the dictionary) are passed over.
  std::vector<const lc::WordAssessment*> weak;
  for (const auto& word : words) {
    if (word.accuracy && word.errorType != "None" && word.errorType != "Insertion")
      weak.push_back(&word);
  }
  // Stable, so equally weak words keep their order in the sentence.
  std::stable_sort(weak.begin(), weak.end(),
                   [](const auto* a, const auto* b) { return *a->accuracy < *b->accuracy; });
  std::vector<std::string> names;
  for (const auto* word : weak) {
    // A repeated word is named once, at its weakest, and does not use up a second of the three
    // places.
    if (std::find(names.begin(), names.end(), word->word) != names.end()) continue;
    names.push_back(word->word);
    if (names.size() == 3) break;
  }
  return names;
}

std::optional<std::string> fluencyHint(const std::vector<AlignedWord>& spoken, double fluency) {
  // Timing good enough for 60 or more gets no hint. Below that, a pace over 190, where fluencyOf
  // starts to take points off, asks for slower speech; otherwise the advice is to join the words
  // up. Keep the two limits in step.
  if (spoken.empty() || fluency >= 60) return std::nullopt;
  const int span = spoken.back().end - spoken.front().start + 1;
  const double wordsPerMinute = static_cast<double>(spoken.size()) * 60.0 * framesPerSecond / span;
  if (wordsPerMinute > 190) return "Hãy nói chậm lại một chút để từng từ rõ ràng hơn.";
  return "Hãy nói liền mạch hơn, bớt ngắt quãng giữa các từ.";
}

std::string transcriptOf(const Pass& heard) {
  std::string text;
  for (const auto& word : heard.words) {
    if (!text.empty()) text += ' ';
    text += word.word;
  }
  return text;
}

}  // namespace

std::vector<ReferenceWord> splitReference(std::string_view text) {
  std::string plain;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // General punctuation (U+2000...U+203F: dashes, quotes, ellipsis)
    // separates words, except U+2018 and U+2019, the typographic apostrophes.
    if (text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size()) {
      // The third byte tells the characters apart: 0x98 and 0x99 are the two apostrophes, so a
      // typographic "don’t" stays one word with a plain apostrophe. A dash becomes a space and
      // separates its neighbours.
      plain += text[at + 2] == '\x98' || text[at + 2] == '\x99' ? '\'' : ' ';
      at += 2;
    } else {
      plain += text[at];
    }
  }
  std::vector<ReferenceWord> words;
  std::size_t at = 0;
  while (at < plain.size()) {
    while (at < plain.size() && !isWordByte(static_cast<unsigned char>(plain[at]))) ++at;
    std::size_t end = at;
    while (end < plain.size() && isWordByte(static_cast<unsigned char>(plain[end]))) ++end;
    // Apostrophes inside a word stay, those at its ends are quotes and go: "'hello'" gives
    // "hello". A run of apostrophes alone ends up empty and is dropped.
    std::string word = plain.substr(at, end - at);
    while (!word.empty() && word.front() == '\'') word.erase(word.begin());
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (!word.empty()) words.push_back({.shown = word, .key = lowerAscii(word)});
    at = end;
  }
  return words;
}

double soundAccuracy(double scorePerFrame) {
  // A logistic curve over the per-frame score: 50 at `middle`, rising towards
  // 100 as the sounds fit as well as the best ones.
  constexpr double middle = -0.006;
  // The curve is steep: -0.006 gives 50, one width better (-0.0048) about 73, one width worse
  // about 27, and a perfect 0 about 99.3.
  constexpr double width = 0.0012;
  const double value = 100.0 / (1.0 + std::exp(-(scorePerFrame - middle) / width));
  return std::clamp(value, 0.0, 100.0);
}

double fluencyOf(const std::vector<AlignedWord>& spoken) {
  if (spoken.empty()) return 0;
  const int span = std::max(1, spoken.back().end - spoken.front().start + 1);
  const double wordsPerMinute = static_cast<double>(spoken.size()) * 60.0 * framesPerSecond / span;
  // Full marks from 100 to 190 words per minute, falling linearly to 0 at 40 and at 300. So 70
  // gives 50, and so does 245.
  double rate = 0;
  if (wordsPerMinute <= 40)
    rate = 0;
  else if (wordsPerMinute < 100)
    rate = (wordsPerMinute - 40) / 60 * 100;
  else if (wordsPerMinute <= 190)
    rate = 100;
  else if (wordsPerMinute < 300)
    rate = (300 - wordsPerMinute) / 110 * 100;
  int paused = 0;
  for (std::size_t i = 1; i < spoken.size(); ++i) {
    // Frames strictly between the words: an end at 50 and a start at 91 leave 40. A long pause
    // counts in full, not just the part over the limit.
    const int gap = spoken[i].start - spoken[i - 1].end - 1;
    if (gap > longPauseFrames) paused += gap;
  }
  // Pauses weigh double, so half the span in long pauses already gives 0. Five words over 200
  // frames with one 40-frame pause: 150 words per minute gives rate 100, pauses give 60, fluency
  // is 80.
  const double pauses = 100 * std::max(0.0, 1.0 - 2.0 * paused / span);
  return std::clamp(0.5 * rate + 0.5 * pauses, 0.0, 100.0);
}

lc::AssessmentResult scoreScripted(const std::vector<ReferenceWord>& reference, const Pass& forced,
                                   const Pass& heard) {
  // Only known words take part in the matching, so `matchOf` and `placed` are indexed by position
  // among the known words, not in `reference`.
  std::vector<std::string> keys;
  for (const auto& word : reference) {
    if (word.known) keys.push_back(word.key);
  }
  const std::vector<int> matchOf = alignWords(keys, heard.words);
  // The forced pass placed each reference word it found, in order (all of
  // them when its grammar completed; a subsequence from the fallback grammar
  // in which every word is optional).
  std::vector<const AlignedWord*> placed(keys.size(), nullptr);
  // p moves on only when a key matches. With keys "i eat rice" and forced words "i rice", "eat"
  // keeps a null place.
  for (std::size_t k = 0, p = 0; k < keys.size() && p < forced.words.size(); ++k) {
    if (forced.words[p].word == keys[k]) placed[k] = &forced.words[p++];
  }

  lc::AssessmentResult result;
  result.transcript = transcriptOf(heard);
  std::vector<lc::WordAssessment> words;
  std::vector<AlignedWord> spoken;
  std::vector<std::string> unscored;
  double accuracySum = 0;
  int found = 0;
  // No "Insertion": the forced pass's grammar has no place for a word
  // outside the reference, and the free pass's extra words are mostly its
  // own mistakes (its word error rate is near 90 %), not the learner's.
  std::size_t known = 0;
  for (const auto& word : reference) {
    // A word the dictionary lacks is listed without an accuracy and stays out of every average and
    // count; the message names it instead.
    if (!word.known) {
      words.push_back({.word = word.shown, .errorType = "None"});
      unscored.push_back(word.shown);
      continue;
    }
    const int match = matchOf[known];
    const AlignedWord* place = placed[known];
    double sound = 0;
    if (place != nullptr && place->frames() >= minimumWordFrames)
      sound = soundAccuracy(place->scorePerFrame);
    // A place shorter than minimumWordFrames earns nothing for its sounds, but the bonus still
    // counts. A sound score of 70 gives 76 when heard and 56 when not.
    const double accuracy = round1(soundShare * sound + (match >= 0 ? heardBonus : 0));
    const std::string type = verdict(accuracy);
    if (type != "Omission") {
      ++found;
      // The forced timing is preferred; the free pass's timing stands in when the forced pass left
      // the word out.
      if (place != nullptr)
        spoken.push_back(*place);
      else if (match >= 0)
        spoken.push_back(heard.words[static_cast<std::size_t>(match)]);
    }
    // Omitted words add their low accuracy too, and the divisor is all known words, so leaving
    // words out lowers the mean.
    accuracySum += accuracy;
    words.push_back({.word = word.shown, .accuracy = accuracy, .errorType = type});
    ++known;
  }

  const double total = static_cast<double>(keys.size());
  const double completeness = total > 0 ? 100.0 * found / total : 0;
  result.accuracy = round1(total > 0 ? accuracySum / total : 0);
  result.completeness = round1(completeness);
  // Scaled by completeness so that a few quick words cannot earn full fluency: 80 with 3 of 4
  // words found becomes 60.
  result.fluency = round1(fluencyOf(spoken) * completeness / 100);
  result.status = found == static_cast<int>(keys.size()) && total > 0 ? "completed" : "partial";
  if (!unscored.empty()) {
    result.message = "Not scored (not in the recogniser's dictionary): " + [&] {
      std::string list;
      for (const auto& w : unscored) list += (list.empty() ? "" : ", ") + w;
      return list;
    }();
  }

  std::vector<std::string> feedback;
  if (found == 0) {
    feedback.push_back("Máy chưa nghe thấy câu mẫu. Hãy đọc to, rõ từng từ và gần micrô hơn.");
  } else if (result.status == "partial") {
    feedback.push_back("Máy nghe thấy " + std::to_string(found) + "/" + number(total) +
                       " từ của câu mẫu; hãy đọc trọn cả câu.");
  } else {
    feedback.push_back("Độ chính xác " + number(*result.accuracy) + "/100, độ trôi chảy " +
                       number(*result.fluency) + "/100.");
  }
  // Must run before `words` is moved into the result below.
  const auto weak = weakestWords(words);
  if (!weak.empty())
    feedback.push_back("Hãy luyện thêm: " + quotedList(weak) + ".");
  else if (found > 0)
    feedback.push_back("Các từ đều được nhận ra rõ ràng. Hãy giữ nhịp nói này.");
  if (found > 0) {
    // Uses the unscaled fluency, so missing words alone do not bring on advice about pace.
    if (auto hint = fluencyHint(spoken, fluencyOf(spoken))) feedback.push_back(*hint);
  }
  result.feedback = std::move(feedback);
  result.words = std::move(words);
  return result;
}

lc::AssessmentResult scoreUnscripted(const Pass& heard) {
  lc::AssessmentResult result;
  result.transcript = transcriptOf(heard);
  std::vector<lc::WordAssessment> words;
  double sum = 0;
  for (const auto& word : heard.words) {
    const double sound = word.frames() >= minimumWordFrames ? soundAccuracy(word.scorePerFrame) : 0;
    // The words come from the free pass itself, so each gets the bonus. Accuracy is therefore at
    // least 20 and "Omission" cannot occur.
    const double accuracy = round1(soundShare * sound + heardBonus);
    sum += accuracy;
    words.push_back({.word = word.word,
                     .accuracy = accuracy,
                     .errorType = accuracy >= clearAccuracy ? "None" : "Mispronunciation"});
  }
  const double fluency = fluencyOf(heard.words);
  result.accuracy = round1(words.empty() ? 0 : sum / static_cast<double>(words.size()));
  result.fluency = round1(fluency);
  result.status = words.empty() ? "partial" : "completed";
  std::vector<std::string> feedback;
  if (words.empty()) {
    feedback.push_back("Máy chưa nghe thấy lời nói nào. Hãy nói to, rõ và gần micrô hơn.");
    feedback.push_back("Hãy nói vài câu về chủ đề, dùng các từ gợi ý.");
  } else {
    feedback.push_back("Máy nghe thấy " + std::to_string(words.size()) + " từ; độ chính xác " +
                       number(*result.accuracy) + "/100, độ trôi chảy " + number(fluency) +
                       "/100.");
    const auto weak = weakestWords(words);
    if (!weak.empty())
      feedback.push_back("Hãy luyện thêm: " + quotedList(weak) + ".");
    else
      feedback.push_back("Các từ máy nghe được đều rõ ràng. Hãy thử dùng thêm từ gợi ý.");
    if (auto hint = fluencyHint(heard.words, fluency)) feedback.push_back(*hint);
  }
  result.feedback = std::move(feedback);
  result.words = std::move(words);
  return result;
}

}  // namespace quivo::speech
