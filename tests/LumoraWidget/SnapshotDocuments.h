// Snapshot files the widget's readings must agree on: a valid document and
// one change to it per case, with whether the widget's full reading finds
// the result usable and whether the fast reading vouches for it itself
// (otherwise it declines and the full reading decides).
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace lumora::testing {

// Holds one small valid snapshot as text, and a table of single replacements that each turn it
// into another document with known verdicts. A reader of the table calls document() on a case,
// feeds the text to both readings, and compares the results with the two flags. Changes are made
// on the raw text, because escapes, number forms, white space and repeated keys would be lost if
// the document were built from values and encoded. Editing the base text can stop a replacement
// from matching, so both must be changed together.
inline const std::string validSnapshotDocument =
    R"({"schemaVersion":1,"revision":"REV-1","updatedAt":0,"cards":[)"
    R"({"id":"word:a","wordID":"a","term":"a","meaningVi":"nghĩa","subtitle":"","dueAt":1},)"
    R"({"id":"word:b","wordID":"b","term":"b","meaningVi":"bê","subtitle":"/b/","dueAt":2}],)"
    R"("dueDates":[1,2],"dailyGoal":10,"recentNewReviews":[]})";

// One replacement and its two verdicts. In the table below, fast is set only where usable is set
// too: the fast reading may confirm a document, but a rejection is left to the full reading.
struct SnapshotDocument {
  // Names the case in messages; it has no part in building the text.
  const char* change;
  // Only the first occurrence is replaced, so the text must be specific enough to hit the intended
  // card. A blank value leaves the document as it is.
  const char* from;
  // May be blank, which deletes the matched text, as in the cases for a missing key.
  const char* to;
  bool usable;
  bool fast;  // read by the fast reading without the full one

  // The valid document with this case's change.
  [[nodiscard]] std::string document() const {
    std::string bytes = validSnapshotDocument;
    if (*from != '\0') {
      // For example, "[1,2]" occurs once, in the due dates, while "subtitle":"", matches card a
      // only, since card b has "/b/".
      const std::size_t at = bytes.find(from);
      // The base text no longer contains the fragment. The text returned is not JSON and names the
      // case, so a document expected to be usable fails with a readable reason.
      if (at == std::string::npos) return "case does not apply: " + std::string(change);
      // The length comes from strlen, so neither side of a replacement can contain a NUL byte.
      bytes.replace(at, std::strlen(from), to);
    }
    return bytes;
  }
};

// Neighbouring cases mark where the fast reading gives up. In dueDates it takes plain numbers of
// up to 15 digits, such as 12345678901.2345, and declines 16 digits or an exponent, yet a card's
// own dueAt may be 1e0. Escapes are fine in a term or revision but make it decline in a key.
// Unknown keys, schema version 1.0 and goal 10.0 are usable, but only through the full reading. A
// new rule in either reading needs a case on both sides of its boundary.
inline const std::vector<SnapshotDocument> snapshotDocuments = {
    {"as written", "", "", true, true},
    {"unknown keys", R"("dailyGoal")", R"("extra":[{"x":"y"}],"dailyGoal")", true, false},
    {"an unknown key in a card", R"("subtitle":"/b/")", R"("subtitle":"/b/","x":1)", true, false},
    {"a card never reviewed", R"("dueAt":2)", R"("dueAt":null)", true, true},
    {"an insight card", R"("wordID":"b",)", "", true, true},
    {"a null word id", R"("wordID":"a",)", R"("wordID":null,)", true, true},
    {"a due date not a number", "[1,2]", R"([1,"2"])", false, false},
    {"due dates not an array", "[1,2]", "{}", false, false},
    {"due dates missing", R"("dueDates":[1,2],)", "", false, false},
    {"a due date with an exponent", "[1,2]", "[1,2e0]", true, false},
    {"a card due at a date with an exponent", R"("dueAt":1})", R"("dueAt":1e0})", true, true},
    {"due dates of every plain form", "[1,2]",
     " [ -0 , -0.0, 0.5,1.25 ,-3.75, 0 , "
     "12345678901.2345,123456789012345,1234567.12345678,0.00000001,-87654321.5 ] ",
     true, true},
    {"a due date with a leading zero", "[1,2]", "[1,02]", false, false},
    {"a due date of 16 digits", "[1,2]", "[1,12345678.87654321]", true, false},
    {"two due dates without a comma", "[1,2]", "[1 2]", false, false},
    {"a due date ending in a point", "[1,2]", "[1,2.]", false, false},
    {"a long due date with a fraction", "[1,2]", "[1,2.0000000000000000000000]", true, false},
    {"a card due at a long date", R"("dueAt":1})", R"("dueAt":1.00000000000000000000001})", true,
     true},
    {"a due date of 30 digits", "[1,2]", "[1,123456789012345678901234567890]", false, false},
    {"an empty term", R"("term":"a")", R"("term":"")", false, false},
    {"a term not a string", R"("term":"a")", R"("term":1)", false, false},
    {"a control character in a term", R"("term":"a")", "\"term\":\"a\tb\"", false, false},
    {"invalid UTF-8 in a meaning", R"("meaningVi":"bê")", "\"meaningVi\":\"b\xff\"", false, false},
    {"an empty meaning", R"("meaningVi":"bê")", R"("meaningVi":"")", false, false},
    {"a subtitle missing", R"("subtitle":"",)", "", false, false},
    {"a subtitle not a string", R"("subtitle":"")", R"("subtitle":null)", false, false},
    {"a repeated key", R"("term":"b")", R"("term":"b","term":"c")", false, false},
    {"an escaped key", R"("term":"b")", R"("\u0074erm":"b")", true, false},
    {"an escaped key repeating another", R"("term":"b")", R"("term":"b","\u0074erm":"c")", false,
     false},
    {"a repeated card id", R"("id":"word:b")", R"("id":"word:a")", false, false},
    {"an escaped card id repeating another", R"("id":"word:b")", R"("id":"word:\u0061")", false,
     false},
    {"a card not an object", R"("cards":[)", R"("cards":[1,)", false, false},
    {"another daily goal", R"("dailyGoal":10)", R"("dailyGoal":7)", false, false},
    {"a daily goal beyond 64 bits", R"("dailyGoal":10)", R"("dailyGoal":100000000000000000000)",
     false, false},
    {"another schema version", R"("schemaVersion":1)", R"("schemaVersion":2)", false, false},
    {"schema version 1.0", R"("schemaVersion":1)", R"("schemaVersion":1.0)", true, false},
    {"an empty revision", R"("revision":"REV-1")", R"("revision":"")", false, false},
    {"a null revision", R"("revision":"REV-1")", R"("revision":null)", false, false},
    {"an escaped revision", R"("revision":"REV-1")", R"("revision":"REV\u002d1")", true, true},
    {"updatedAt not a number", R"("updatedAt":0)", R"("updatedAt":"0")", false, false},
    {"a review without keys", R"("recentNewReviews":[])", R"("recentNewReviews":[{}])", false,
     false},
    {"not JSON", R"("cards":[)", R"("cards":[[)", false, false},
    {"bytes after the document", R"([]})", R"([]} [])", false, false},
    {"white space around every token", R"("dailyGoal":10,)", " \"dailyGoal\" :\n\t10 ,\r ", true,
     true},
    {"an escaped term", R"("term":"a")", R"("term":"\u0061\n")", true, true},
    {"a wrong escape", R"("term":"a")", R"("term":"\q")", false, false},
    {"a recent new-word review", R"("recentNewReviews":[])",
     R"("recentNewReviews":[{"id":"s:c","wordID":"c","at":999,"rating":"hard",)"
     R"("wasNew":true,"wasDue":true}])",
     true, true},
    {"a review of an unknown rating", R"("recentNewReviews":[])",
     R"("recentNewReviews":[{"id":"s:c","wordID":"c","at":999,"rating":"easy",)"
     R"("wasNew":true,"wasDue":true}])",
     false, false},
    {"a fractional goal", R"("dailyGoal":10)", R"("dailyGoal":10.0)", true, false},
};

}  // namespace lumora::testing
