// The services a learner can sign in with. In JSON a provider is its raw
// string, "apple" or "google"; any other string, in any other letter case, is
// not a provider and fails decoding of the document that holds it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lc {

enum class AccountProvider { apple, google };

// Every provider, in the order above.
inline constexpr std::array<AccountProvider, 2> allAccountProviderCases = {AccountProvider::apple,
                                                                           AccountProvider::google};

// The raw string: "apple" or "google".
[[nodiscard]] constexpr std::string_view rawValue(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::apple: return "apple";
    case AccountProvider::google: return "google";
  }
  return {};
}

// The provider spelled exactly `rawValue` (case-sensitive), or nothing.
[[nodiscard]] constexpr std::optional<AccountProvider> accountProviderFromRawValue(
    std::string_view rawValue) {
  for (const AccountProvider provider : allAccountProviderCases) {
    if (lc::rawValue(provider) == rawValue) return provider;
  }
  return std::nullopt;
}

// The provider's name as shown to the learner: "Apple" or "Google".
[[nodiscard]] constexpr std::string_view label(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::apple: return "Apple";
    case AccountProvider::google: return "Google";
  }
  return {};
}

}  // namespace lc
