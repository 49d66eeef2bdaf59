// The recordings the app takes from the page: the WAV header check and its
// bounds, the names recordings get on disk, the upload's content type, and
// the learner's private, bounded folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "LearningCore/foundation/Files.h"
#include "app/LearnerFolders.h"
#include "app/Recording.h"
#include "app/RequestRules.h"
#include "support/TemporaryDirectory.h"

namespace quivo::app {
namespace {

// Builds WAV files byte by byte in memory and hands them, whole or damaged, to checkRecording,
// which returns a length in seconds or throws RecordingRefused with an HTTP status. The defaults
// of Format are a layout it accepts, so a refusal case overrides just the fields it is about and
// wav() derives the rest. The later tests need no WAV bytes: they check file names, judge() on
// hand-made request facts, and folders in a real temporary directory. The folder test is one
// sequence, where each step relies on what the earlier ones left on disk.
struct Format {
  std::uint16_t encoding = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 16000;
  std::uint16_t bits = 16;
};

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  // Low byte first, as RIFF stores numbers whatever the host's byte order: 16000 goes out as 80 3e
  // 00 00.
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A WAV file of `seconds` of silence in `format`, with an optional chunk
// before the data (as some writers add).
std::string wav(double seconds, Format format = {}, bool extraChunk = false) {
  const auto block = static_cast<std::uint16_t>(format.channels * format.bits / 8);
  // The cast drops a partial frame before the multiplication, so the data is whole frames: 2.5 s
  // at 16000 is 40000 frames, or 80000 bytes at 2 bytes each.
  const auto bytes = static_cast<std::uint32_t>(seconds * format.rate) * block;
  std::string out = "RIFF";
  // The size leaves out "RIFF" and itself: 4 for "WAVE", 24 for the fmt chunk and 8 for the data
  // header make 36, and the LIST chunk adds 8 + 4.
  put32(out, 36 + bytes + (extraChunk ? 12 : 0));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, format.encoding);
  put16(out, format.channels);
  put32(out, format.rate);
  put32(out, format.rate * block);
  put16(out, block);
  put16(out, format.bits);
  if (extraChunk) {
    out += "LIST";
    put32(out, 4);
    out += "INFO";
  }
  out += "data";
  put32(out, bytes);
  out.append(bytes, '\0');
  return out;
}

TEST(AppRecordingTest, TakesSixteenKilohertzMonoSixteenBitPcmWithinItsBounds) {
  EXPECT_DOUBLE_EQ(checkRecording(wav(2.5), 0.5, 30), 2.5);
  // The extra chunk moves the data header from byte 36 to byte 48, so it has to be found by
  // walking the chunks.
  EXPECT_DOUBLE_EQ(checkRecording(wav(1.0, {}, true), 0.5, 30), 1.0);
  EXPECT_DOUBLE_EQ(checkRecording(wav(30.0), 0.5, 30), 30.0);
}

TEST(AppRecordingTest, RefusesWhatIsNotSuchARecording) {
  std::string truncated = wav(1.0);
  // The header still declares 32000 bytes of data, 100 more than now follow it.
  truncated.resize(truncated.size() - 100);
  std::string noData = wav(1.0);
  // The new name is as long as the old one, so the sizes still agree and the missing data chunk is
  // the one thing wrong.
  noData.replace(noData.find("data"), 4, "junk");
  const struct {
    const char* name;
    std::string body;
    unsigned status;
  } cases[] = {
      {"empty", "", 400},
      {"text", std::string(100, 'x'), 400},
      {"RIFF but not WAVE", "RIFF" + std::string(4, '\0') + "AVI " + std::string(40, '\0'), 400},
      {"compressed", wav(1.0, {.encoding = 3, .bits = 32}), 400},
      {"stereo", wav(1.0, {.channels = 2}), 400},
      {"44.1 kHz", wav(1.0, {.rate = 44100}), 400},
      {"8 bits", wav(1.0, {.bits = 8}), 400},
      {"truncated", truncated, 400},
      {"no data chunk", noData, 400},
      {"too short", wav(0.2), 400},
      {"too long", wav(31.0), 413},
      {"larger than the bound", std::string(maximumRecordingBytes + 1, 'R'), 413},
  };
  // The body of R's is no WAV either, yet 413 is expected: its size has to be checked before its
  // header.
  for (const auto& one : cases) {
    try {
      (void)checkRecording(one.body, 0.5, 30);
      ADD_FAILURE() << one.name << " was taken";
    } catch (const RecordingRefused& refused) {
      EXPECT_EQ(refused.status(), one.status) << one.name;
      EXPECT_FALSE(std::string(refused.what()).empty()) << one.name;
    }
  }
}

TEST(AppRecordingTest, FilesAreNamedOnlyAfterAttemptIdsTheAppMade) {
  const std::filesystem::path folder = recordingsFolder("/home/a/.quivo/learner-state.json");
  EXPECT_EQ(folder, "/home/a/.quivo/recordings");
  EXPECT_EQ(recordingFile(folder, "0F8FAD5B-D9CB-469F-A165-70867728950E"),
            folder / "0F8FAD5B-D9CB-469F-A165-70867728950E.wav");
  // An id that does not fit gives an empty result, not a path. Even the accepted UUID is refused
  // in lower case.
  for (const char* id : {"", "../learner-state", "0f8fad5b-d9cb-469f-a165-70867728950e",
                         "0F8FAD5B-D9CB-469F-A165-70867728950E/../x", "a.wav"}) {
    EXPECT_FALSE(recordingFile(folder, id)) << id;
  }
}

TEST(AppRecordingTest, OnlyTheRecordingUploadTakesAudioAndOnlyAudio) {
  const ServedSite site = ServedSite::at("127.0.0.1", 8686, "the-key", "secret-token");
  RequestFacts upload{.method = "POST",
                      .target = "/api/speaking/record?exercise=s-1&mode=scripted",
                      .host = "127.0.0.1:8686",
                      .cookieKey = "the-key",
                      .origin = "http://127.0.0.1:8686",
                      .token = "secret-token",
                      .contentType = "audio/wav",
                      .fieldCount = 6};
  EXPECT_TRUE(judge(upload, site).accepted());
  // Each copy changes one fact of the accepted upload, so the status it gets belongs to that fact.
  RequestFacts json = upload;
  json.contentType = "application/json";
  EXPECT_EQ(judge(json, site).status, 415u);
  RequestFacts elsewhere = upload;
  elsewhere.target = "/api/review";
  EXPECT_EQ(judge(elsewhere, site).status, 415u);
  RequestFacts noToken = upload;
  noToken.token.reset();
  EXPECT_EQ(judge(noToken, site).status, 403u);
  RequestFacts noKey = upload;
  noKey.cookieKey = "";
  EXPECT_EQ(judge(noKey, site).status, 401u);
}

TEST(AppRecordingTest, TheLearnersFoldersArePrivateAndBounded) {
  lc::testing::TemporaryDirectory directory;
  const std::filesystem::path folder = directory.path() / "recordings";
  const FolderBound bound{.files = 3, .bytes = 100};
  // This has to come before makePrivateFolder, while the folder is still missing. A total equal to
  // the bound fits: 100 passes and 101 does not.
  EXPECT_TRUE(hasRoomFor(folder, 100, bound)) << "a missing folder holds nothing";
  EXPECT_FALSE(hasRoomFor(folder, 101, bound));

  makePrivateFolder(folder);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // One an earlier version left open is closed.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  makePrivateFolder(folder);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  lc::writeFileAtomically(directory.path() / "file", "x");
  EXPECT_THROW(makePrivateFolder(directory.path() / "file"), std::system_error);

  // Two files of 40 bytes leave room for 20 more bytes and one more file.
  lc::writeFileAtomically(folder / "a.wav", std::string(40, 'a'));
  lc::writeFileAtomically(folder / "b.wav", std::string(40, 'b'));
  struct Case {
    std::uintmax_t bytes;
    bool room;
  };
  const Case cases[] = {{20, true}, {21, false}, {0, true}};
  for (const Case& c : cases) EXPECT_EQ(hasRoomFor(folder, c.bytes, bound), c.room) << c.bytes;
  // This makes 81 bytes, so the byte bound would still admit one more; the file count alone
  // refuses it.
  lc::writeFileAtomically(folder / "c.wav", "c");
  EXPECT_FALSE(hasRoomFor(folder, 1, bound)) << "three files are the bound";
}

}  // namespace
}  // namespace quivo::app
