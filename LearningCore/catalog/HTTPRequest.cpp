/*
 * Edits and looks up header fields by a linear scan that ignores ASCII case, keeping the order in
 * which they will be sent.
 */
#include "LearningCore/catalog/HTTPRequest.h"

#include <algorithm>

namespace lc {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameFieldName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace

void HTTPRequest::setValue(std::string_view value, std::string_view name) {
  const auto first = std::ranges::find_if(
      headers, [&](const HTTPHeaderField& field) { return sameFieldName(field.name, name); });
  if (first == headers.end()) {
    headers.push_back({std::string(name), std::string(value)});
    return;
  }
  // Keep the field's position (and its first spelling); drop any duplicates.
  first->value = std::string(value);
  // Starts after the first match, so that field survives: A, X, B, x becomes A, X, B.
  const auto duplicates = std::remove_if(std::next(first), headers.end(), [&](const auto& field) {
    return sameFieldName(field.name, name);
  });
  headers.erase(duplicates, headers.end());
}

std::optional<std::string_view> HTTPRequest::value(std::string_view name) const {
  // The first match wins when a list filled directly holds duplicates. The view points into this
  // request and ends with any change to that field.
  for (const HTTPHeaderField& field : headers) {
    if (sameFieldName(field.name, name)) return field.value;
  }
  return std::nullopt;
}

}  // namespace lc
