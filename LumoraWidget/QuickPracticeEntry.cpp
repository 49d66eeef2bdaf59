/*
 * Each constructor ends in one shared StoredSnapshot; value() and view() forward to it, so their
 * references last while some copy of the snapshot lives.
 */
#include "LumoraWidget/QuickPracticeEntry.h"

#include <string>
#include <utility>

#include "LumoraWidget/detail/QuickPracticeEntryJson.h"
#include "LumoraWidget/detail/SnapshotInPlace.h"

namespace lumora {

EntrySnapshot::EntrySnapshot(lc::QuickPracticeSnapshot snapshot)
    : stored_(detail::StoredSnapshot::of(std::move(snapshot))) {}

// The pointer must not be null: the accessors dereference it unchecked.
EntrySnapshot::EntrySnapshot(std::shared_ptr<const detail::StoredSnapshot> stored)
    : stored_(std::move(stored)) {}

const lc::QuickPracticeSnapshot& EntrySnapshot::value() const { return stored_->value(); }

const detail::SnapshotView& EntrySnapshot::view() const { return stored_->view(); }

std::string timelineJson(const QuickPracticeEntry& entry) { return lc::json::encode(entry); }

}  // namespace lumora
