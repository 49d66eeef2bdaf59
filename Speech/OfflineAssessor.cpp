/*
 * Turns a recording and an optional reference text into a scored result. The size limits and WAV
 * decoding come before the mutex, so input refused there neither loads the model nor waits for
 * another assessment. Under the lock, one shared recogniser looks up the reference words and hears
 * the samples freely; for a scripted attempt it then aligns them to the known words, and both
 * passes go to the scorer.
 */
#include "Speech/OfflineAssessor.h"

#include "LearningCore/foundation/Uuid.h"
#include "Speech/Recogniser.h"
#include "Speech/Scoring.h"
#include "Speech/Wav.h"

namespace quivo::speech {
namespace {

constexpr std::size_t maxReferenceBytes = 2000;

}  // namespace

OfflineAssessor::OfflineAssessor(std::string modelDir) : modelDir_(std::move(modelDir)) {}

// Defined here because the header only declares Recogniser, and unique_ptr needs the complete type
// to delete it.
OfflineAssessor::~OfflineAssessor() = default;

std::string OfflineAssessor::defaultModelDir() { return QUIVO_POCKETSPHINX_MODEL_DIR; }

lc::AssessmentResult OfflineAssessor::assess(const AssessmentRequest& request) {
  if (request.wav.size() > maxAssessedBytes) {
    throw AssessmentRefused("the recording is larger than " +
                            std::to_string(maxAssessedBytes >> 20) + " MiB");
  }
  std::vector<ReferenceWord> reference;
  if (request.reference) {
    if (request.reference->size() > maxReferenceBytes) {
      throw ReferenceRefused("the reference text is longer than " +
                             std::to_string(maxReferenceBytes) + " bytes");
    }
    reference = splitReference(*request.reference);
    if (reference.empty()) throw ReferenceRefused("the reference text has no words");
  }
  MonoAudio audio;
  try {
    audio = decodeWav(request.wav, recogniserSampleRate, maxAssessedSeconds);
  } catch (const AudioError& error) {
    throw AssessmentRefused(error.what());
  }

  lc::AssessmentResult result;
  {
    const std::lock_guard lock(mutex_);
    // If loading throws, the pointer stays null and the next call tries again.
    if (!recogniser_) recogniser_ = std::make_unique<Recogniser>(modelDir_);
    std::vector<std::string> keys;
    for (auto& word : reference) {
      word.known = recogniser_->knows(word.key);
      if (word.known) keys.push_back(word.key);
    }
    if (request.reference && keys.empty()) {
      throw ReferenceRefused("none of the reference's words is in the recogniser's dictionary");
    }
    const Pass heard = recogniser_->recognise(audio.samples);
    if (request.reference) {
      Pass forced = recogniser_->align(audio.samples, keys);
      // The first alignment demands each known word in order; when that finds no path, this one
      // lets words be skipped.
      if (!forced.complete) forced = recogniser_->align(audio.samples, keys, true);
      result = scoreScripted(reference, forced, heard);
    } else {
      result = scoreUnscripted(heard);
    }
  }
  result.requestId = request.requestId.empty() ? lc::makeUuidString() : request.requestId;
  result.provider = offlineProvider;
  result.rubricVersion = offlineRubricVersion;
  return result;
}

}  // namespace quivo::speech
