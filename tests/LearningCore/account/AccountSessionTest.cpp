/*
 * Checks when a stored sign-in may be used, how an account is labelled, and how the vault of
 * sessions and pending revocations is written, read and printed. Most session tests start from one
 * usable session and change a single thing, so a changed verdict points at that change. The vault
 * tests compare exact JSON text and the exact path of each decoding error, which makes key order,
 * omitted keys and error locations part of what is fixed here. The same token runs through the
 * fixtures, so the printing test can search for it in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "LearningCore/account/AccountRevocation.h"
#include "LearningCore/account/AccountSession.h"
#include "LearningCore/account/AccountVaultState.h"
#include "LearningCore/account/detail/AccountRevocationJson.h"
#include "LearningCore/account/detail/AccountSessionJson.h"
#include "LearningCore/account/detail/AccountVaultStateJson.h"
#include "LearningCore/foundation/Json.h"

namespace lc {
namespace {

// Holds upper and lower case letters, digits, "_" and "-", so a token check that left out one of
// these groups would fail the usable cases.
const std::string token = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-AbCdE";  // 43 characters
const std::string server = "https://api.example.com";
// A whole number, which a double holds exactly, so the vault test can expect it in JSON without a
// fraction.
constexpr double expiry = 1797000001;  // Unix seconds, in December 2026

// Leaves email, displayName and appleUserID unset; tests that need them fill them in on their own
// copy.
AccountSession usableSession() {
  return AccountSession{
      .user = {.id = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8", .provider = AccountProvider::google},
      .accessToken = token,
      .expiresAt = expiry,
      .serverURL = server,
  };
}

// An instant `offset` seconds from the session's expiry.
Instant beforeExpiry(double offset) { return Instant::fromUnixSeconds(expiry) - offset; }

TEST(AccountProviderTest, RawValuesLabelsAndOrder) {
  // ASSERT rather than EXPECT, since the next line indexes the list and must not run if it is
  // empty.
  ASSERT_EQ(allAccountProviderCases.size(), 2u);
  EXPECT_EQ(allAccountProviderCases[0], AccountProvider::apple);
  EXPECT_EQ(rawValue(AccountProvider::google), "google");
  EXPECT_EQ(label(AccountProvider::apple), "Apple");
  EXPECT_EQ(label(AccountProvider::google), "Google");
  EXPECT_EQ(accountProviderFromRawValue("apple"), AccountProvider::apple);
  // Matching is exact: a different case, an empty text or a trailing space gives no provider
  // instead of a near match.
  for (const char* raw : {"Apple", "GOOGLE", "", "facebook", "apple "}) {
    EXPECT_EQ(accountProviderFromRawValue(raw), std::nullopt) << raw;
  }
}

TEST(AccountUserTest, LabelPrefersNameThenEmailThenProvider) {
  struct Case {
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    AccountProvider provider;
    std::string label;
  };
  // The two optional texts are treated differently. An empty name is passed over, but an email
  // that is present wins even when empty: email "" with no name gives "", while no email with name
  // "" gives the provider's label.
  const Case cases[] = {
      {"lan@example.com", "Lan", AccountProvider::apple, "Lan"},
      {"lan@example.com", "", AccountProvider::apple, "lan@example.com"},
      {"", "", AccountProvider::apple, ""},
      {"", std::nullopt, AccountProvider::google, ""},
      {std::nullopt, "", AccountProvider::google, "Tài khoản Google"},
      {std::nullopt, std::nullopt, AccountProvider::google, "Tài khoản Google"},
      {std::nullopt, std::nullopt, AccountProvider::apple, "Tài khoản Apple"},
  };
  for (const Case& c : cases) {
    const AccountUser user{
        .id = "u", .provider = c.provider, .email = c.email, .displayName = c.displayName};
    EXPECT_EQ(user.label(), c.label);
  }
}

// The expiry itself is already too late. The millisecond steps are meaningful because doubles near
// 1797000001 lie about 2.4e-7 apart, so 0.001 is not rounded away.
TEST(AccountSessionTest, UsableUpToTheLastInstantBeforeExpiry) {
  const AccountSession session = usableSession();
  EXPECT_TRUE(session.isUsable(beforeExpiry(0.001), server));
  EXPECT_TRUE(session.isUsable(Instant{0}, server));
  EXPECT_FALSE(session.isUsable(beforeExpiry(0), server));
  EXPECT_FALSE(session.isUsable(beforeExpiry(-0.001), server));

  AccountSession never = session;
  // Every ordered comparison with NaN is false. The check therefore has to require that the time
  // is before the expiry; asking whether the expiry has passed would let this session live for
  // ever.
  never.expiresAt = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(never.isUsable(Instant{0}, server));
}

TEST(AccountSessionTest, OnlyTheIssuingServerExactly) {
  const AccountSession session = usableSession();
  // The first three name the same server by URL rules (trailing slash, host case, default port)
  // and are still refused: addresses are compared as text, without normalising.
  for (const char* other : {"https://api.example.com/", "https://API.example.com",
                            "https://api.example.com:443", "http://api.example.com", ""}) {
    EXPECT_FALSE(session.isUsable(Instant{0}, other)) << other;
  }
}

TEST(AccountSessionTest, MalformedUserIdsAndTokensAreNeverUsable) {
  struct Case {
    const char* name;
    void (*change)(AccountSession&);
    bool usable;
  };
  // Changes to single token characters keep the length at 43, so the alphabet has to refuse them.
  // The line break replaces the last character, at index 42, which catches a pattern whose end
  // anchor tolerates a final newline. The accented letter takes two bytes in UTF-8 and replaces
  // two. Lower-case hex in the user id is the one change that stays usable.
  const Case cases[] = {
      {"lower-case user id",
       [](AccountSession& s) { s.user.id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"; }, true},
      {"user id not a UUID", [](AccountSession& s) { s.user.id = "user-42"; }, false},
      {"user id without hyphens",
       [](AccountSession& s) { s.user.id = "6BA7B8109DAD11D180B400C04FD430C8"; }, false},
      {"user id in braces",
       [](AccountSession& s) { s.user.id = "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"; }, false},
      {"user id with a non-hex digit",
       [](AccountSession& s) { s.user.id = "6BA7B810-9DAD-11D1-80B4-00C04FD430CG"; }, false},
      {"hyphens misplaced",
       [](AccountSession& s) { s.user.id = "6BA7B8109-DAD-11D1-80B4-00C04FD430C8"; }, false},
      {"token of 42", [](AccountSession& s) { s.accessToken.pop_back(); }, false},
      {"token of 44", [](AccountSession& s) { s.accessToken += "A"; }, false},
      {"token with +", [](AccountSession& s) { s.accessToken[0] = '+'; }, false},
      {"token with /", [](AccountSession& s) { s.accessToken[5] = '/'; }, false},
      {"token with =", [](AccountSession& s) { s.accessToken[42] = '='; }, false},
      {"token with a final line break", [](AccountSession& s) { s.accessToken[42] = '\n'; }, false},
      {"token of 43 bytes with a non-ASCII letter",
       [](AccountSession& s) { s.accessToken.replace(0, 2, "\u00E9"); }, false},
      {"empty token", [](AccountSession& s) { s.accessToken.clear(); }, false},
  };
  for (const Case& c : cases) {
    // A new session for each row, so changes do not pile up.
    AccountSession session = usableSession();
    c.change(session);
    EXPECT_EQ(session.isUsable(Instant{0}, server), c.usable) << c.name;
  }
}

TEST(AccountRevocationTest, CopiesTokenServerAndExpiry) {
  const AccountSession session = usableSession();
  const AccountRevocation revocation(session);
  EXPECT_EQ(revocation.token, token);
  EXPECT_EQ(revocation.serverURL, server);
  EXPECT_EQ(revocation.expiresAt, expiry);
}

TEST(AccountVaultTest, RoundTripsWithKeysInOrder) {
  AccountSession session = usableSession();
  session.user.email = "lan@example.com";
  session.user.displayName = "Lan";
  session.appleUserID = "001234.abcd";
  // A quarter is exact in binary, so the fraction can be written and read back without rounding.
  session.expiresAt = 1797000000.25;
  const AccountVaultState vault{.active = session,
                                .pendingRevocations = {AccountRevocation(usableSession())}};
  // Compared as text, which fixes the key order as well as the values. The revocation carries no
  // user, just what the session held as token, server and expiry.
  const std::string expected =
      R"({"active":{"user":{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","provider":"google",)"
      R"("email":"lan@example.com","displayName":"Lan"},"accessToken":")" +
      token +
      R"(","expiresAt":1797000000.25,"serverURL":"https://api.example.com","appleUserID":"001234.abcd"},)"
      R"("pendingRevocations":[{"token":")" +
      token + R"(","serverURL":"https://api.example.com","expiresAt":1797000001}]})";
  EXPECT_EQ(json::encode(vault), expected);
  EXPECT_EQ(json::decode<AccountVaultState>(expected), vault);

  // Signed out, the "active" key is left out on writing, yet an explicit null is read as the same
  // state.
  const AccountVaultState signedOut{};
  EXPECT_EQ(json::encode(signedOut), R"({"pendingRevocations":[]})");
  EXPECT_EQ(json::decode<AccountVaultState>(R"({"active":null,"pendingRevocations":[]})"),
            signedOut);
}

TEST(AccountVaultTest, RefusesMissingKeysWrongTypesAndUnknownProviders) {
  // Complete by itself, so the documents built from it fail at the key missing beside it and not
  // inside the user.
  const std::string user = R"({"id":"u","provider":"apple"})";
  // A missing key is reported at the path it would have had, so an absent expiresAt and one
  // holding "soon" give the same path, index included.
  const struct {
    std::string document;
    const char* path;
  } cases[] = {
      {R"({})", "pendingRevocations"},
      {R"({"pendingRevocations":{}})", "pendingRevocations"},
      {R"({"pendingRevocations":[{"token":"t","serverURL":"s"}]})",
       "pendingRevocations[0].expiresAt"},
      {R"({"pendingRevocations":[{"token":"t","serverURL":"s","expiresAt":"soon"}]})",
       "pendingRevocations[0].expiresAt"},
      {R"({"active":{"user":{"id":"u","provider":"Apple"},"accessToken":"t","expiresAt":1,"serverURL":"s"},"pendingRevocations":[]})",
       "active.user.provider"},
      {R"({"active":{"user":)" + user +
           R"(,"expiresAt":1,"serverURL":"s"},"pendingRevocations":[]})",
       "active.accessToken"},
      {R"({"active":{"user":)" + user +
           R"(,"accessToken":"t","expiresAt":1},"pendingRevocations":[]})",
       "active.serverURL"},
  };
  for (const auto& c : cases) {
    try {
      (void)json::decode<AccountVaultState>(c.document);
      // Without this, a document that decoded would pass unnoticed, as the path is checked only in
      // the handler.
      ADD_FAILURE() << "decoded: " << c.document;
    } catch (const json::DecodingError& error) {
      EXPECT_EQ(error.path(), c.path) << error.what();
    }
  }
}

TEST(AccountVaultTest, DebugFormsRedactTokens) {
  const AccountVaultState vault{.active = usableSession(),
                                .pendingRevocations = {AccountRevocation(usableSession())}};
  std::ostringstream out;
  out << vault;
  EXPECT_EQ(out.str().find(token), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("<redacted>"), std::string::npos);
  // The server stays readable: redaction covers the token, not the whole record.
  EXPECT_NE(out.str().find(server), std::string::npos);
  // Also what a failing assertion would print.
  EXPECT_EQ(::testing::PrintToString(vault).find(token), std::string::npos);
  // A session is also printed on its own, since its form must hide the token without a vault
  // around it.
  EXPECT_EQ(::testing::PrintToString(usableSession()).find(token), std::string::npos);
}

}  // namespace
}  // namespace lc
