/*
 * Checks a paging window that grows one page at a time under the guard of tokens. A caller takes a
 * token and hands it back with the total; the count grows only while that token still matches the
 * window's generation and count. A reset returns to one page and changes the generation, so tokens
 * taken earlier lose their effect.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "LearningCore/library/LibraryPageWindow.h"

namespace lc {
namespace {

TEST(LibraryPageWindowTest, PageSizeIsAtLeastOne) {
  for (const std::int64_t size : {0, -1, -50, 1}) {
    const LibraryPageWindow window(size);
    EXPECT_EQ(window.pageSize(), 1) << size;
    EXPECT_EQ(window.count(), 1) << size;
  }
  EXPECT_EQ(LibraryPageWindow(20).count(), 20);
}

TEST(LibraryPageWindowTest, AdvancesOnePageUpToTheTotal) {
  LibraryPageWindow window(20);
  // 20 plus a page of 20 is 40; the next step would reach 60 and is capped at the total of 45.
  window.advance(45, window.token());
  EXPECT_EQ(window.count(), 40);
  window.advance(45, window.token());
  EXPECT_EQ(window.count(), 45);
  window.advance(45, window.token());
  EXPECT_EQ(window.count(), 45);

  // A list that shrank below the count leaves it alone.
  window.advance(10, window.token());
  EXPECT_EQ(window.count(), 45);
}

TEST(LibraryPageWindowTest, StaleTokensDoNothing) {
  LibraryPageWindow window(20);
  const LibraryPageWindow::Token first = window.token();
  // This call moves the count to 40 and so outdates its own token, which is why repeating it does
  // not add a second page.
  window.advance(100, first);
  window.advance(100, first);
  EXPECT_EQ(window.count(), 40);

  const LibraryPageWindow::Token beforeReset = window.token();
  window.reset();
  EXPECT_EQ(window.count(), 20);
  EXPECT_NE(window.token(), beforeReset);
  window.advance(100, beforeReset);
  EXPECT_EQ(window.count(), 20);

  // Same count, other generation: still stale.
  const LibraryPageWindow::Token afterReset = window.token();
  window.reset();
  EXPECT_EQ(window.token().count, afterReset.count);
  window.advance(100, afterReset);
  EXPECT_EQ(window.count(), 20);

  // A copy is an independent value with the same token.
  LibraryPageWindow copy = window;
  copy.advance(100, window.token());
  EXPECT_EQ(copy.count(), 40);
  EXPECT_EQ(window.count(), 20);
}

TEST(LibraryPageWindowTest, TokensHashOverBothFields) {
  const LibraryPageWindow window(5);
  const LibraryPageWindow::Token token = window.token();
  const LibraryPageWindow::Token otherCount{token.generation, token.count + 1};
  // A new window of the same page size has the same count, so the generation alone sets this token
  // apart.
  const LibraryPageWindow::Token otherGeneration{LibraryPageWindow(5).token()};
  std::unordered_set<LibraryPageWindow::Token> tokens = {token, otherCount, otherGeneration, token};
  EXPECT_EQ(tokens.size(), 3u);
  EXPECT_TRUE(tokens.contains(LibraryPageWindow::Token{token.generation, token.count}));
}

}  // namespace
}  // namespace lc
