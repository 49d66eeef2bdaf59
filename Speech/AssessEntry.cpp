// libquivo-assess.so's one exported function (Assessment.h).
#include <exception>

#include "Speech/OfflineAssessor.h"

extern "C" __attribute__((visibility("default"))) int quivoAssess(
    const quivo::speech::AssessmentRequest* request, lc::AssessmentResult* result,
    std::string* message) {
  // One recogniser for the life of the process, loaded on first use.
  static quivo::speech::OfflineAssessor assessor;
  try {
    *result = assessor.assess(*request);
    return quivo::speech::assessed;
  } catch (const quivo::speech::ReferenceRefused& error) {
    *message = error.what();
    return quivo::speech::assessReferenceRefused;
  } catch (const quivo::speech::AssessmentRefused& error) {
    *message = error.what();
    return quivo::speech::assessRefused;
  } catch (const std::exception& error) {
    *message = error.what();
  } catch (...) {
    *message = "the assessment failed";
  }
  return quivo::speech::assessFailed;
}
