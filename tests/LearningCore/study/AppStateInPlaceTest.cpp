// The in-place reading of a stored state against the declared reading: for
// every document it reads, it gives the state json::decode<AppState> gives;
// where it cannot vouch for that, it declines and the declared reading runs.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/JsonReader.h"
#include "LearningCore/study/StateRepository.h"
#include "LearningCore/study/detail/AppStateInPlace.h"
#include "LearningCore/study/detail/AppStateJson.h"
#include "StudyFixtures.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

// The in-place reading of `bytes` from a padded buffer, as the repository
// gives it.
std::optional<AppState> inPlace(std::string_view bytes) {
  // simdjson may load whole blocks that run past the end of its input, so the buffer needs that
  // many spare bytes after the content.
  ReadBuffer buffer(simdjson::SIMDJSON_PADDING);
  char* to = buffer.reserve(bytes.size());
  std::copy(bytes.begin(), bytes.end(), to);
  // The bytes are copied into the reserved space first and the size is set afterwards, so that
  // bytes() covers exactly the document when it is read.
  buffer.setSize(bytes.size());
  // The buffer ends with this function while the state lives on, so the state must own its strings
  // and not point into the buffer.
  return detail::readAppStateInPlace(buffer.bytes(), buffer.padding());
}

// The settings key is required, so the hand-written documents all share this encoded default.
const std::string settings = json::encode(StudySettings{});

// A state document around the given review log and progress.
std::string document(const std::string& reviews, const std::string& progress = "{}",
                     const std::string& rest = "") {
  // The bookmarks stand out of order here and are still read in place, unlike progress ids out of
  // order, which are declined. rest is pasted in before the closing brace and has to bring its own
  // leading comma.
  return R"({"schemaVersion":1,"settings":)" + settings + R"(,"bookmarks":["b","a"],"progress":)" +
         progress + R"(,"reviews":)" + reviews + R"(,"attempts":[])" + rest + "}";
}

const std::string review =
    R"({"id":"S:w1","wordID":"w1","at":100,"rating":"hard","wasNew":true,"wasDue":false})";

TEST(AppStateInPlaceTest, ReadsWhatTheDeclaredReadingReadsOrDeclines) {
  // Puts awkward values through the writer: fractions, 7e300, negative times, an absent
  // lastSuccess and non-ASCII ids.
  AppState full;
  full.bookmarks = {"a", "b"};
  full.phraseBookmarks = {"p"};
  full.progress["w1"] = {
      .dueAt = Instant{1.5}, .stage = 2, .streak = 1, .lastSuccess = Instant{-3}};
  full.progress["w2"] = {.dueAt = Instant{7e300}, .stage = 0, .streak = 0};
  full.reviews.push_back(
      {.id = "S:w1", .wordID = "w1", .at = Instant{0.1}, .rating = Rating::again});
  full.reviews.push_back({.id = "S:Đà", .wordID = "Đà", .at = Instant{-2.5e-3}, .wasDue = true});
  full.session = StudySession{.id = "S", .wordIDs = {"w1", "w2"}, .cursor = 1};

  struct Case {
    const char* what;
    std::string bytes;
    bool read;  // whether the in-place reading vouches for it
  };
  // Declining does not mean that a document is invalid: an escaped id or an unknown key is legal
  // JSON. The number cases mark the limits closely, as 18 digits are read in place and 19 are
  // declined, and -0.0 is read while -0 is declined.
  const std::vector<Case> cases = {
      {"as written", json::encode(full), true},
      {"empty state as written", json::encode(AppState{}), true},
      {"review keys in another order, whitespace",
       document(R"([ { "wasDue":true, "wasNew":false, "rating":"remembered", "at":5.25,)"
                R"( "wordID":"w", "id":"x" } ])") +
           "\n",
       true},
      {"optional parts null",
       document("[" + review + "]", "{}",
                R"(,"session":null,"phraseBookmarks":null,"songLearning":null)"),
       true},
      {"lastSuccess null, numbers of every form",
       document("[]", R"({"a":{"dueAt":-0.0,"stage":3,"streak":0,"lastSuccess":null},)"
                      R"("b":{"dueAt":1E3,"stage":0,"streak":-4},"c":{"dueAt":123456789012345678,)"
                      R"("stage":1,"streak":1}})"),
       true},
      // Declined: the declared reading decides (and reads or refuses).
      {"integer written as 5.0", document("[]", R"({"a":{"dueAt":1,"stage":5.0,"streak":0}})"),
       false},
      {"negative zero integer", document("[]", R"({"a":{"dueAt":-0,"stage":1,"streak":0}})"),
       false},
      {"nineteen digits",
       document("[]", R"({"a":{"dueAt":1234567890123456789,"stage":1,"streak":0}})"), false},
      {"escaped string",
       document(
           R"([{"id":"S:\u0077","wordID":"w","at":1,"rating":"hard","wasNew":true,"wasDue":true}])"),
       false},
      {"escaped key", document("[]", R"({"a":{"due\u0041t":1,"stage":1,"streak":0}})"), false},
      {"escaped top-level key", document("[]", "{}", R"(,"phrase\u0042ookmarks":["p"])"), false},
      {"escaped progress id", document("[]", R"({"\u0061":{"dueAt":1,"stage":1,"streak":0}})"),
       false},
      {"progress id repeated",
       document("[]",
                R"({"a":{"dueAt":1,"stage":1,"streak":0},"a":{"dueAt":2,"stage":1,"streak":0}})"),
       false},
      {"progress out of order",
       document("[]",
                R"({"b":{"dueAt":1,"stage":1,"streak":0},"a":{"dueAt":1,"stage":1,"streak":0}})"),
       false},
      {"unknown key", document("[]", "{}", R"(,"future":[1,2])"), false},
      {"repeated key", document("[]", "{}", R"(,"bookmarks":[])"), false},
      {"missing required key", R"({"schemaVersion":1})", false},
      {"unknown rating",
       document(
           R"([{"id":"S:w","wordID":"w","at":1,"rating":"Hard","wasNew":true,"wasDue":true}])"),
       false},
      {"missing review key",
       document(R"([{"id":"S:w","wordID":"w","at":1,"rating":"hard","wasNew":true}])"), false},
      {"trailing bytes", document("[]") + " x", false},
      {"bad literal",
       document(R"([{"id":"S:w","wordID":"w","at":1,"rating":"hard","wasNew":tru,"wasDue":true}])"),
       false},
      {"number overflow", document("[]", R"({"a":{"dueAt":1e400,"stage":1,"streak":0}})"), false},
      {"leading zero", document("[]", R"({"a":{"dueAt":01,"stage":1,"streak":0}})"), false},
      {"control character in a string",
       document(std::string(R"([{"id":"S:)") + '\t' +
                R"(","wordID":"w","at":1,"rating":"hard","wasNew":true,"wasDue":true}])"),
       false},
      {"broken part", document("[]", "{}", R"(,"session":{"id":"S","wordIDs":[}])"), false},
      {"invalid UTF-8",
       document(R"([{"id":"S:)" + std::string("\xC3\x28") +
                R"(","wordID":"w","at":1,"rating":"hard","wasNew":true,"wasDue":true}])"),
       false},
      {"not an object", "[]", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<AppState> read = inPlace(c.bytes);
    // Checked in both directions, because a document declined by mistake would still load
    // correctly through the declared reading and the loss would go unnoticed.
    EXPECT_EQ(read.has_value(), c.read);
    // Some of the declined documents are malformed and would make the decode below throw.
    if (!read) continue;
    // Comparing the encoded text also shows differences that == hides, such as 0 against -0.0.
    EXPECT_EQ(json::encode(*read), json::encode(json::decode<AppState>(c.bytes)));
  }
  // The loop compares the two readings with each other; this compares with the state that was
  // written, so a field lost by both would show.
  EXPECT_EQ(json::encode(*inPlace(json::encode(full))), json::encode(full));
}

// Every string the reading scans itself (keys, ids, bookmarks, a review's
// texts) with one byte around the control range's edges, at each offset of
// the scan's 16-byte blocks: JSON forbids 0x00...0x1F raw in a string, so the
// in-place reading declines those and the load refuses them; 0x20 and 0x7F
// are ordinary text, read in place as the declared reading reads them.
TEST(AppStateInPlaceTest, ControlBytesAreRefusedAtTheirEdgesWhereverTheyFall) {
  const testing::TemporaryDirectory directory;
  const auto file = directory / "state.json";
  // Places 0 and 1 are a review's id and wordID, place 2 is a progress id and place 3 a phrase
  // bookmark.
  const auto withByte = [](char byte, std::size_t shift, int place) {
    // The run of x puts the byte at the wanted offset in the string. It is added as a char, so a
    // 0x00 stays in the text and does not end it as it would in a C string.
    const std::string text = std::string(shift, 'x') + byte + "y";
    const std::string quoted = '"' + text + '"';
    switch (place) {
      case 0:
        return document(R"([{"id":)" + quoted +
                        R"(,"wordID":"w","at":1,"rating":"hard","wasNew":true,"wasDue":true}])");
      case 1:
        return document(R"([{"wasDue":true,"id":"S:w","wordID":)" + quoted +
                        R"(,"at":1,"rating":"hard","wasNew":true}])");
      case 2: return document("[]", "{" + quoted + R"(:{"dueAt":1,"stage":1,"streak":0}})");
      default: return document("[]", "{}", R"(,"phraseBookmarks":["p",)" + quoted + "]");
    }
  };
  for (const char byte : {'\x00', '\x01', '\x1E', '\x1F', '\x20', '\x7F'}) {
    // char may be signed, so the cast gives a value from 0 to 255 before the comparison.
    const bool control = static_cast<unsigned char>(byte) < 0x20;
    // Seventeen offsets are one more than a block holds, so the byte also falls after a full 16
    // characters.
    for (std::size_t shift = 0; shift < 17; ++shift) {
      for (int place = 0; place < 4; ++place) {
        SCOPED_TRACE(::testing::Message()
                     << "byte " << int(byte) << ", offset " << shift << ", place " << place);
        const std::string bytes = withByte(byte, shift, place);
        const std::optional<AppState> read = inPlace(bytes);
        EXPECT_EQ(read.has_value(), !control);
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // load() opens it. Binary mode writes the byte without translation.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        if (control) {
          // The repository hands a declined document on to the declared reading, so this shows
          // that a control byte does not get in by that second route either.
          EXPECT_THROW((void)StateRepository(file).load(), json::DecodingError);
        } else {
          // Stops the test when nothing was read, because the next lines dereference the optional.
          ASSERT_TRUE(read.has_value());
          EXPECT_EQ(json::encode(*read), json::encode(json::decode<AppState>(bytes)));
          EXPECT_EQ(json::encode(StateRepository(file).load()), json::encode(*read));
        }
      }
    }
  }
}

// The parts read through their own text are found by their brackets; quotes,
// backslashes and brackets inside their strings must not end them, wherever
// an escape falls in the scan's 16-byte blocks.
TEST(AppStateInPlaceTest, FindsThePartsWhateverTheirStringsHold) {
  // Forty shifts carry the escapes across more than two 16-byte blocks.
  for (std::size_t shift = 0; shift < 40; ++shift) {
    SCOPED_TRACE(shift);
    AppState state;
    // The id ends in a backslash, which is encoded as two before the closing quote. A scan that
    // took every backslash before a quote as an escape would miss the end of the string, and one
    // that ignored escapes would stop too early at the inner quote.
    state.session = StudySession{
        .id = std::string(shift, 'x') + "\"}]\\", .wordIDs = {"[{", "\\\"", "}"}, .cursor = 0};
    // The remainder keeps the run of y between 0 and 16 characters, and this text also ends in a
    // backslash right before its closing quote.
    state.settings.level = std::string(shift % 17, 'y') + "\\";
    const std::string bytes = json::encode(state);
    const std::optional<AppState> read = inPlace(bytes);
    // Escapes are accepted in the session and settings, while an escaped review id in the cases
    // above makes the whole document be declined.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(json::encode(*read), bytes);
  }
}

// The in-place reading reports a refusal only as an empty optional, with no reason. The detailed
// message therefore has to come from the declared reading, which load() turns to next.
TEST(AppStateInPlaceTest, ADeclinedDocumentKeepsTheDeclaredReadingsMessage) {
  const testing::TemporaryDirectory directory;
  const auto file = directory / "state.json";
  // wasDue holds a string where a boolean belongs; the rest of the review is well formed, so the
  // error can concern only that key.
  writeFileAtomically(file, document(R"([{"id":"S:w","wordID":"w","at":1,"rating":"hard",)"
                                     R"("wasNew":true,"wasDue":"yes"}])"));
  try {
    (void)StateRepository(file).load();
    FAIL() << "loaded";
  } catch (const json::DecodingError& error) {
    // Searches for a part of the message, so that its path and expected type are pinned but not
    // the words around them.
    EXPECT_NE(std::string(error.what()).find("reviews[0].wasDue: expected boolean"),
              std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace lc
