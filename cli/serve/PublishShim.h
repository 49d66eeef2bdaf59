// The one publish path of the widget's snapshot, as the store will offer it:
// keeps the stored snapshot (and its revision) and writes nothing when the
// content is the same; the caller asks the widget to reload when it wrote.
#pragma once

#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/QuickPracticeSnapshot.h"
#include "LumoraWidget/QuickPracticeSharedStore.h"

namespace quivo::serve {

struct PublishOutcome {
  lc::QuickPracticeSnapshot snapshot;
  bool wrote = false;
};

[[nodiscard]] inline PublishOutcome publishSnapshot(const lumora::QuickPracticeSharedStore& store,
                                                    lc::QuickPracticeSnapshot snapshot) {
  if (const auto stored = store.readSnapshot(); stored && stored->hasSameContent(snapshot)) {
    return {*stored, false};
  }
  lc::writeFileAtomically(store.directory() / lumora::QuickPracticeSharedStore::snapshotFileName,
                          lc::json::encode(snapshot));
  return {std::move(snapshot), true};
}

}  // namespace quivo::serve
