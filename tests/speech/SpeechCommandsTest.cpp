// quivo speaking say | assess as processes: speech made with espeak-ng, and
// the offline assessor on those recordings (right against wrong references,
// silence and noise, other rates and channel counts, bad files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/speaking/AssessmentResult.h"
#include "LearningCore/speaking/SpeakingAttempt.h"
#include "LearningCore/speaking/detail/AssessmentResultJson.h"
#include "LearningCore/speaking/detail/SpeakingAttemptJson.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

// The recogniser's library leaks a little on each grammar it compiles.
const std::vector<std::string> environment = {"LSAN_OPTIONS=suppressions=" QUIVO_SOURCE_DIR
                                              "/tests/speech/lsan.supp:print_suppressions=0"};

// Hides the support helper of the same name, so that every run in these tests passes `environment`
// without having to name it.
testing::QuivoResult runQuivo(const std::vector<std::string>& arguments) {
  return testing::runQuivo(arguments, environment);
}

// Two course sentences (data/content-bundle.json) and a wrong reference for each.
const std::string morning = "I wake up early, eat breakfast and check my schedule.";
// The tests below hold literal facts about both sentences: 10 words starting with "I" here above,
// 11 words starting with "The" in this one. Changing either text means changing those checks too.
const std::string doctor = "The doctor said the headache was only a symptom of stress.";

// Writes the lowest `width` bytes, least significant first. A negative sample cast to unsigned
// keeps its two's complement bits, so -2 at width 2 gives FE FF. The width must not exceed 4, as
// the shift would then pass the size of the value.
void appendLE(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A WAV header of any format tag; `dataBytes` is what the header claims.
std::string wavHeader(int tag, int channels, int rate, int bits, std::uint32_t dataBytes) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, so 3200 data
  // bytes give 3236.
  appendLE(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  // The length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
  appendLE(out, 16, 4);
  appendLE(out, static_cast<std::uint32_t>(tag), 2);
  appendLE(out, static_cast<std::uint32_t>(channels), 2);
  appendLE(out, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame across all channels: 16-bit stereo at 44100 Hz gives
  // 176400 and 4.
  appendLE(out, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  appendLE(out, static_cast<std::uint32_t>(channels * bits / 8), 2);
  appendLE(out, static_cast<std::uint32_t>(bits), 2);
  out += "data";
  appendLE(out, dataBytes, 4);
  return out;
}

// The 16-bit mono samples and rate of a WAV that `quivo speaking say` wrote.
struct Samples {
  int rate = 0;
  std::vector<std::int16_t> values;
};

// Reads by fixed offsets, so it holds only for a file with the plain 44-byte header. The checks do
// not stop the function, and a string shorter than 8 bytes makes the second substr throw.
Samples readSaid(const std::string& wav) {
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(wav[20] | (wav[21] << 8), 1);  // PCM
  EXPECT_EQ(wav[22], 1);                   // mono
  EXPECT_EQ(wav[34], 16);                  // bits
  Samples samples;
  // Without the unsigned casts, a byte of 0x80 or more could be sign-extended where char is signed
  // and spoil the upper bits. For 22050 the bytes are 22 56 00. The fourth byte of the field is
  // not read.
  samples.rate = static_cast<unsigned char>(wav[24]) | (static_cast<unsigned char>(wav[25]) << 8) |
                 (static_cast<unsigned char>(wav[26]) << 16);
  // Samples start right after the header, and an odd last byte is dropped instead of read past the
  // end.
  for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
    // The two bytes are joined as unsigned and only then narrowed, which brings the sign back: FE
    // FF becomes 65534, then -2.
    samples.values.push_back(static_cast<std::int16_t>(
        static_cast<unsigned char>(wav[at]) | (static_cast<unsigned char>(wav[at + 1]) << 8)));
  }
  return samples;
}

// `samples` at `rate` by linear interpolation, as `channels` equal channels of
// `bits`-bit PCM (tag 1) or 32-bit float (tag 3).
std::string convert(const Samples& samples, int rate, int channels, int bits, int tag) {
  std::string body;
  // Source samples per output frame: 0.5 when 22050 Hz goes to 44100, above 1 when the rate falls.
  // Dividing the sample count by it keeps the duration.
  const double step = static_cast<double>(samples.rate) / rate;
  const auto count = static_cast<std::size_t>(static_cast<double>(samples.values.size()) / step);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) * step;
    const auto i = static_cast<std::size_t>(t);
    // The last sample has no successor, so it serves as its own and the end is held flat.
    const double next = i + 1 < samples.values.size() ? samples.values[i + 1] : samples.values[i];
    // At t = 2.25 with neighbours 100 and 200 this gives 125 before scaling. Dividing by 32768
    // puts the result within -1 to 1.
    const double value = (samples.values[i] + (next - samples.values[i]) * (t - i)) / 32768.0;
    for (int channel = 0; channel < channels; ++channel) {
      if (tag == 3) {
        const float f = static_cast<float>(value);
        std::uint32_t raw = 0;
        // Copies the bit pattern of the float, where a cast would round the value to an integer:
        // 0.5 has to be stored as 3F000000. This branch ignores `bits`, so callers pass 32 with
        // tag 3 to keep the header true.
        std::memcpy(&raw, &f, 4);
        appendLE(body, raw, 4);
      } else if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128, so -1 maps to 1 and 1 maps to 255.
        body.push_back(static_cast<char>(std::lround(value * 127) + 128));
      } else if (bits == 24) {
        // Full scale is 2^23 - 1, and a negative value keeps its sign in the three low bytes.
        appendLE(body, static_cast<std::uint32_t>(std::lround(value * 8388607)), 3);
      } else {
        // Any other depth is written as 16 bits, so `bits` must be 16 here or the header would
        // disagree with the body.
        appendLE(body, static_cast<std::uint32_t>(std::lround(value * 32767)), 2);
      }
    }
  }
  // The header comes last because it needs the finished body's size.
  return wavHeader(tag, channels, rate, bits, static_cast<std::uint32_t>(body.size())) + body;
}

// GoogleTest builds a new fixture for each test, so each has its own `directory`. File names need
// to be unique only within one test.
class SpeechCommandsTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory directory;

  // Returns the path even when the run failed, since the checks are not fatal; a later read or
  // assessment of that file then fails as well. `extra` goes after the fixed options.
  std::string say(const std::string& text, const std::string& name,
                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {"speaking", "say",   "--text",
                                          text,       "--out", (directory / name).string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Only the start of the JSON is compared, because the length depends on the text, voice and
    // speed.
    EXPECT_TRUE(
        result.out.starts_with("{\"out\":\"" + (directory / name).string() + "\",\"seconds\":"))
        << result.out;
    return (directory / name).string();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    writeFileAtomically(directory / name, bytes);
    return (directory / name).string();
  }

  // With no reference the option is left out altogether, which asks for an unscripted assessment.
  // The checks here hold for every recording that is accepted, silence included, so the tests only
  // add what is special to them.
  AssessmentResult assess(const std::string& file, const std::optional<std::string>& reference) {
    std::vector<std::string> arguments = {"speaking", "assess", "--audio", file};
    if (reference) arguments.insert(arguments.end(), {"--reference", *reference});
    const auto result = runQuivo(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto decoded = json::decode<AssessmentResult>(result.out);
    EXPECT_TRUE(decoded.hasValidScores()) << result.out;
    EXPECT_EQ(decoded.provider, "quivo-offline-pocketsphinx");
    EXPECT_TRUE(decoded.status == "completed" || decoded.status == "partial") << decoded.status;
    // The presence of the list is tested first, so the size is never read from an empty optional.
    EXPECT_TRUE(decoded.feedback && decoded.feedback->size() >= 2 && decoded.feedback->size() <= 3)
        << result.out;
    EXPECT_FALSE(decoded.prosody);
    return decoded;
  }
};

TEST_F(SpeechCommandsTest, SayWritesPcmWavAtTwoSpeeds) {
  const auto normal = readSaid(readFile(say(morning, "normal.wav")));
  const auto slow = readSaid(readFile(say(morning, "slow.wav", {"--slow"})));
  const auto british = readSaid(readFile(say(morning, "gb.wav", {"--voice", "en-gb"})));
  EXPECT_GT(normal.rate, 8000);
  const double normalSeconds = static_cast<double>(normal.values.size()) / normal.rate;
  EXPECT_GT(normalSeconds, 2.0);
  EXPECT_LT(normalSeconds, 6.0);
  // At least a quarter more samples. This compares lengths in time only while both speeds are
  // written at the same rate.
  EXPECT_GT(slow.values.size(), normal.values.size() * 5 / 4);
  EXPECT_NE(british.values, normal.values);

  // The reported length is the file's.
  const auto result =
      runQuivo({"speaking", "say", "--text", "Hello.", "--out", (directory / "h.wav").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto hello = readSaid(readFile(directory / "h.wav"));
  // The whole output also holds the path, a string that does not fit a map of doubles. Cutting
  // from "seconds" and putting a brace in front leaves an object with that one number, which works
  // as long as it is the last key.
  const auto seconds = json::decode<std::map<std::string, double>>(
      "{" + result.out.substr(result.out.find("\"seconds\"")));
  EXPECT_NEAR(seconds.at("seconds"), static_cast<double>(hello.values.size()) / hello.rate, 0.001);
}

TEST_F(SpeechCommandsTest, SayRefusesTextOutsideItsBoundsAndWritesNothing) {
  // Each row is added after `--out`. The rows cover empty, overlong and non-UTF-8 text, then
  // voices that are not offered, one of them shaped like a file path.
  const std::vector<std::string> bad[] = {
      {"--text", ""},
      {"--text", std::string(1001, 'a')},
      {"--text", "\xff\xfe"},
      {"--text", "Hello", "--voice", "de"},
      {"--text", "Hello", "--voice", "../../etc/passwd"},
      {"--text", "Hello", "--voice", "en-nosuchvoice"},
  };
  for (const auto& arguments : bad) {
    std::vector<std::string> all = {"speaking", "say", "--out", (directory / "x.wav").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = runQuivo(all);
    // Exit code 2 stands for bad arguments, as it does for a reference without words in the last
    // test; unusable recordings give 3 and a missing file gives 4.
    EXPECT_EQ(result.exitCode, 2) << arguments.back() << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("quivo: ")) << result.err;
    // All rows share this file name, so a file left by one row would make the later rows fail too.
    EXPECT_FALSE(std::filesystem::exists(directory / "x.wav"));
  }
}

TEST_F(SpeechCommandsTest, TheRightReferenceScoresAboveAWrongOne) {
  // Two voices, two speeds, the two sentences in turn, each against the
  // other sentence (bench/SpeechQuality.cpp runs the whole course).
  int recording = 0;
  for (const std::string voice : {"en-us", "en-gb"}) {
    for (const bool slow : {false, true}) {
      {
        // Recordings 0 to 3 say morning, doctor, doctor, morning. Comparing with the voice flips
        // the order for the second voice, so each voice and each speed gets both sentences in only
        // four recordings.
        const bool first = (recording % 2 == 0) == (voice == "en-us");
        const std::string& said = first ? morning : doctor;
        const std::string& wrong = first ? doctor : morning;
        std::vector<std::string> options = {"--voice", voice};
        if (slow) options.push_back("--slow");
        const std::string file = say(said, "r" + std::to_string(recording++) + ".wav", options);
        // Both assessments use the same recording, so a difference in score can come only from the
        // reference.
        const auto right = assess(file, said);
        const auto other = assess(file, wrong);
        SCOPED_TRACE(voice + (slow ? " slow: " : ": ") + said);
        EXPECT_GT(*right.accuracy, *other.accuracy);
        EXPECT_GT(*right.completeness, *other.completeness);
        EXPECT_GE(*right.completeness, 40);  // a British voice, slowly, loses some words
        ASSERT_TRUE(right.words);
        // One verdict per reference word, in order, plus any insertions.
        std::vector<std::string> referenceWords;
        for (const auto& word : *right.words) {
          EXPECT_TRUE(word.errorType == "None" || word.errorType == "Mispronunciation" ||
                      word.errorType == "Omission" || word.errorType == "Insertion")
              << word.errorType;
          // Insertions are words outside the reference; leaving them out makes the count and the
          // first word comparable with the sentence.
          if (word.errorType != "Insertion") referenceWords.push_back(word.word);
        }
        EXPECT_EQ(referenceWords.size(), said == morning ? 10u : 11u);
        EXPECT_EQ(referenceWords.front(), said == morning ? "I" : "The");
      }
    }
  }
}

TEST_F(SpeechCommandsTest, SilenceAndNoiseScoreLow) {
  const std::string spoken = say(morning, "spoken.wav");
  const auto right = assess(spoken, morning);

  // Three seconds at 16000 samples a second and 2 bytes a sample, 96000 zero bytes.
  std::string silence(16000 * 2 * 3, '\0');
  std::string noise;
  // A fixed seed repeats the same noise on each run with the same standard library.
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, 3000);
  for (int i = 0; i < 16000 * 3; ++i) {
    // The limit is more than ten standard deviations out, so it hardly shapes the noise; it keeps
    // the narrowing to 16 bits in range.
    appendLE(noise,
             static_cast<std::uint32_t>(
                 static_cast<std::int16_t>(std::clamp(gauss(random), -32000.0, 32000.0))),
             2);
  }
  for (const auto& [name, body] :
       {std::pair{"silence.wav", silence}, std::pair{"noise.wav", noise}}) {
    SCOPED_TRACE(name);
    const std::string file =
        write(name, wavHeader(1, 1, 16000, 16, static_cast<std::uint32_t>(body.size())) + body);
    const auto scripted = assess(file, morning);
    EXPECT_TRUE(scripted.status == "partial" || *scripted.completeness < 30)
        << *scripted.completeness;
    // Scores do not go below 0, so this also demands more than 20 for the proper recording.
    EXPECT_LT(*scripted.accuracy, *right.accuracy - 20);
    EXPECT_LT(*scripted.completeness, *right.completeness);
    const auto unscripted = assess(file, std::nullopt);
    EXPECT_FALSE(unscripted.completeness);
    // A few words falsely heard in noise are tolerated.
    EXPECT_LE(unscripted.words->size(), 3u) << *unscripted.transcript;
  }
}

TEST_F(SpeechCommandsTest, UnscriptedAttemptsAreScoredOnWhatWasHeard) {
  const auto result = assess(say(morning, "free.wav"), std::nullopt);
  EXPECT_FALSE(result.completeness);
  ASSERT_TRUE(result.transcript && result.words);
  EXPECT_FALSE(result.transcript->empty());
  EXPECT_EQ(result.status, "completed");
  for (const auto& word : *result.words) {
    // This is a substring search, so "a" would also be found inside "eat"; letter case has to
    // match.
    EXPECT_NE(result.transcript->find(word.word), std::string::npos) << word.word;
  }
}

TEST_F(SpeechCommandsTest, OtherRatesAndChannelCountsAreResampled) {
  const Samples said = readSaid(readFile(say(doctor, "doctor.wav")));
  // Uses the file that the line above had written. The path turns into a std::string by itself
  // only where native paths are narrow, as on POSIX.
  const auto original = assess(directory / "doctor.wav", doctor);
  struct Variant {
    const char* name;
    int rate, channels, bits, tag;
  };
  for (const Variant& v :
       {Variant{"16k-mono.wav", 16000, 1, 16, 1}, Variant{"44k-stereo.wav", 44100, 2, 16, 1},
        Variant{"8k-8bit.wav", 8000, 1, 8, 1}, Variant{"48k-float.wav", 48000, 2, 32, 3},
        Variant{"32k-24bit.wav", 32000, 1, 24, 1}}) {
    SCOPED_TRACE(v.name);
    const auto result =
        assess(write(v.name, convert(said, v.rate, v.channels, v.bits, v.tag)), doctor);
    const auto wrong = assess(directory / v.name, morning);
    EXPECT_GT(*result.accuracy, *wrong.accuracy);
    // The 8000 Hz variant gets a wider margin because that rate carries nothing above 4000 Hz,
    // where part of the consonants' sound lies.
    EXPECT_NEAR(*result.completeness, *original.completeness, v.rate == 8000 ? 40 : 25);
  }
}

TEST_F(SpeechCommandsTest, TwoResultsOfOneExerciseAreComparable) {
  const std::string file = say(morning, "a.wav");
  // Only the assessed file differs between attempts; exercise, mode, reference and even
  // `audioFilename` stay the same. The status is copied from the result, so it has to be set after
  // it.
  auto attempt = [&](const std::string& wav) {
    auto made = SpeakingAttempt::make({.exerciseID = "s-morning",
                                       .title = "Morning",
                                       .mode = "scripted",
                                       .reference = morning,
                                       .audioFilename = "a.wav",
                                       .duration = 3});
    made.result = assess(wav, morning);
    made.status = made.result->status;
    return made;
  };
  const auto first = attempt(file);
  const auto second = attempt(say(morning, "b.wav", {"--slow", "--voice", "en-gb"}));
  // Asked both ways, since the comparison should not depend on which attempt comes first, nor on
  // voice or speed.
  EXPECT_TRUE(first.comparable(second));
  EXPECT_TRUE(second.comparable(first));
  EXPECT_NE(first.result->requestId, second.result->requestId);
}

TEST_F(SpeechCommandsTest, UnusableRecordingsAreRefused) {
  // 3200 bytes are 1600 samples, a tenth of a second, and match the header's claim, so each
  // variant cut or built below fails for its own reason.
  const std::string pcm = wavHeader(1, 1, 16000, 16, 3200) + std::string(3200, '\1');
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  };
  // The truncated file has 3100 of its 3200 bytes, and the header-only one stops inside the format
  // fields. The last row is 4000 bytes a second for 301 seconds, one second over the limit yet
  // only about 1.2 MB; 0x80 is silence in 8 bits.
  const Case cases[] = {
      {"empty.wav", "", "empty"},
      {"text.wav", "hello, this is not audio", "not a WAV"},
      {"truncated.wav", pcm.substr(0, pcm.size() - 100), "truncated"},
      {"header-only.wav", pcm.substr(0, 30), "truncated"},
      {"no-samples.wav", wavHeader(1, 1, 16000, 16, 0), "no audio"},
      {"adpcm.wav", wavHeader(2, 1, 16000, 4, 800) + std::string(800, '\1'), "not PCM"},
      {"mulaw.wav", wavHeader(7, 1, 8000, 8, 800) + std::string(800, '\1'), "not PCM"},
      {"hours.wav", wavHeader(1, 1, 4000, 8, 4000 * 301) + std::string(4000 * 301, '\x80'),
       "at most 300"},
  };
  for (const Case& c : cases) {
    const auto result =
        runQuivo({"speaking", "assess", "--audio", write(c.name, c.bytes), "--reference", morning});
    EXPECT_EQ(result.exitCode, 3) << c.name << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.name), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  // Three hours of 16 kHz audio: refused from its size, before it is read.
  {
    const std::string big = write("three-hours.wav", wavHeader(1, 1, 16000, 16, 345600000u));
    // Three hours are 10800 s x 32000 bytes, plus the 44-byte header. Growing the file makes it
    // agree with its header, so it cannot be refused as truncated, and the test need not build the
    // data in memory.
    std::filesystem::resize_file(big, 345600044u);
    const auto result = runQuivo({"speaking", "assess", "--audio", big});
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_NE(result.err.find("larger than 64 MiB"), std::string::npos) << result.err;
  }
  const auto missing =
      runQuivo({"speaking", "assess", "--audio", (directory / "absent.wav").string()});
  EXPECT_EQ(missing.exitCode, 4) << missing.err;
  EXPECT_NE(missing.err.find("absent.wav"), std::string::npos) << missing.err;
  // The recording is the intact one, so the refusal must come from a reference that has
  // punctuation but no words.
  const auto noWords =
      runQuivo({"speaking", "assess", "--audio", write("ok.wav", pcm), "--reference", " ?! "});
  EXPECT_EQ(noWords.exitCode, 2) << noWords.err;
  EXPECT_NE(noWords.err.find("--reference"), std::string::npos) << noWords.err;
}

}  // namespace
}  // namespace lc
