// The JSON form of QuickPracticeEntry (QuickPracticeEntry.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/foundation/Json.h"
#include "LearningCore/quickpractice/detail/QuickPracticeInteractionJson.h"
#include "LearningCore/quickpractice/detail/QuickPracticeSnapshotJson.h"
#include "LumoraWidget/QuickPracticeEntry.h"

// An entry's snapshot is written as the snapshot it holds.
template <>
struct lc::json::Coder<lumora::EntrySnapshot> {
  static void write(Writer& writer, const lumora::EntrySnapshot& snapshot) {
    lc::json::write(writer, snapshot.value());
  }
};

template <>
inline constexpr auto lc::json::fieldsOf<lumora::QuickPracticeEntry> = std::tuple{
    lc::json::key("date", &lumora::QuickPracticeEntry::date),
    lc::json::key("snapshot", &lumora::QuickPracticeEntry::snapshot),
    lc::json::key("interaction", &lumora::QuickPracticeEntry::interaction),
};
