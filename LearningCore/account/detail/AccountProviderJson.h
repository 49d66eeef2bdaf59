// The JSON form of AccountProvider (AccountProvider.h): its keys as the library reads and
// writes them. Included by the library's own coders, never by host apps.
#pragma once

#include "LearningCore/account/AccountProvider.h"
#include "LearningCore/foundation/Json.h"

namespace lc {

// Coded by hand rather than through json::enumNames, whose error message
// quotes the unknown text: a vault document holds access tokens, and a
// damaged one must not have them copied into an error message.
template <>
struct json::Coder<AccountProvider> {
  static AccountProvider read(Element element) {
    if (const auto provider = accountProviderFromRawValue(readString(element))) return *provider;
    throw DecodingError("unknown account provider (expected \"apple\" or \"google\")");
  }
  static void write(Writer& writer, AccountProvider provider) { writer.value(rawValue(provider)); }
};

}  // namespace lc
