#include <LearningCore/foundation/Json.h>
#include <LearningCore/foundation/LearningError.h>

#include <iostream>

int main() {
  const lc::LearningError error = lc::LearningError::invalidState;
  std::cout << error.name() << ' ' << lc::json::encode(std::string("ok")) << '\n';
  return 0;
}
