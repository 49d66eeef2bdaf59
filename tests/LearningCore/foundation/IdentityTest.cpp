/*
 * Checks the values by which things are told apart: UUID text, error cases and codes, and SHA-256
 * digests. The tests are independent and compare against fixed strings and numbers, so a change in
 * spelling, letter case or code shows up here. Learner-facing descriptions are compared word for
 * word, so rewording one means changing its test as well.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "LearningCore/foundation/LearningError.h"
#include "LearningCore/foundation/PlatformErrors.h"
#include "LearningCore/foundation/Sha256.h"
#include "LearningCore/foundation/Uuid.h"

namespace lc {
namespace {

TEST(UuidTest, RandomUpperCaseCanonicalTextAndParsingOfEitherCase) {
  const std::string text = makeUuidString();
  ASSERT_EQ(text.size(), 36u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(text[i], '-');
    } else {
      // The cast is needed because std::isdigit is undefined for negative char values. Lower-case
      // letters fail the check, since the generated text must be upper case.
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])) ||
                  (text[i] >= 'A' && text[i] <= 'F'))
          << text;
    }
  }
  EXPECT_NE(text, makeUuidString());
  const auto upper = Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
  const auto lower = Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(*upper, *lower);
  // The letter case of the input is not kept: text parsed from lower case is written in upper
  // case.
  EXPECT_EQ(lower->string(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
  // One digit short, at 35 characters; the next text has the full length but ends in G, which is
  // no hexadecimal digit.
  EXPECT_FALSE(Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C"));
  EXPECT_FALSE(Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430CG"));
}

TEST(LearningErrorTest, DescriptionsNamesAndEquality) {
  // The bare case converts implicitly to a LearningError, which also lets the comparisons below
  // name a case directly.
  const LearningError state = LearningError::invalidState;
  EXPECT_EQ(state.description(),
            "Không thể đọc dữ liệu học. Hãy giữ lại dữ liệu và thử mở lại ứng dụng.");
  EXPECT_EQ(state.name(), "invalidState");
  EXPECT_STREQ(state.what(), "invalidState");
  EXPECT_EQ(LearningError(LearningError::invalidContent).description(),
            "Bộ từ không hợp lệ. Không có dữ liệu học nào bị thay đổi.");
  EXPECT_EQ(LearningError(LearningError::unsupportedVersion).description(),
            "Dữ liệu dùng phiên bản mới hơn. Hãy cập nhật ứng dụng; dữ liệu cũ vẫn được giữ lại.");
  EXPECT_EQ(state, LearningError::invalidState);
  EXPECT_NE(state, LearningError::invalidContent);
  // The set keeps one element only if equal errors both hash alike and compare equal.
  const std::unordered_set<LearningError> set{LearningError::invalidState,
                                              LearningError::invalidState};
  EXPECT_EQ(set.size(), 1u);
}

TEST(PlatformErrorsTest, CodesCarryThrough) {
  EXPECT_EQ(URLError(URLError::cannotConnectToHost, "").code(), -1004);
  // Only the number is looked for, so the rest of the message may change freely.
  EXPECT_NE(std::string(URLError(URLError::badServerResponse, "status 500").what()).find("-1011"),
            std::string::npos);
  const std::system_error error = fileWriteUnknownError("/x/widget-interaction.lock");
  EXPECT_EQ(error.code().value(), 512);
  // Error categories are compared by address, so cocoaErrorCategory() must return the same object
  // on every call for codes to match.
  EXPECT_EQ(&error.code().category(), &cocoaErrorCategory());
}

TEST(Sha256Test, KnownDigests) {
  // Empty input has a digest of its own; the hexadecimal digits are in lower case.
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace lc
