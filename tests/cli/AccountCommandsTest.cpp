/*
 * Runs quivo account check over small vault documents and compares the exit code, the printed JSON
 * and the error text. The documents are put together as text from the shared constants and
 * session, written by the fixture's vault into a temporary directory, and handed to the command
 * through run. Because run also searches both output streams for both tokens, every test here
 * checks secrecy along with its own subject. The tests cover expiry and server matching, malformed
 * or absent sessions, and vaults or command lines that are refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LearningCore/foundation/Files.h"
#include "support/RunQuivo.h"
#include "support/TemporaryDirectory.h"

namespace lc {
namespace {

using testing::QuivoResult;
using testing::runQuivo;

const std::string token = "SeCrEtToKeN_-0123456789abcdefghijklmnopqrst";  // 43 characters
// Also 43 characters, but different from the active token, so a leak from the revocation list is
// told apart from a leak of the session.
const std::string oldToken = "0ldT0kenOldTokenOldTokenOldTokenOldToken-_9";
// Written without a final slash; the usability cases rely on that exact spelling.
const std::string server = "https://api.example.com";

// 2026-12-15T08:30:00Z is 1797323400 in Unix seconds and 819016200 in the
// library's seconds since 2001.
std::string session(const std::string& user, const std::string& accessToken = token) {
  // The user goes in unquoted because it is itself a JSON object, while the token is quoted here.
  // The expiry is in Unix seconds: 1797323400 less 978307200, the Unix time of 2001-01-01, is
  // 819016200.
  return R"({"user":)" + user + R"(,"accessToken":")" + accessToken +
         R"(","expiresAt":1797323400,"serverURL":")" + server + R"("})";
}

const std::string lan =
    R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","provider":"apple","displayName":"Lan"})";
// One entry, long expired, which the command still counts as pending.
const std::string revocations =
    R"([{"token":")" + oldToken + R"(","serverURL":"https://old.example.com","expiresAt":1}])";

class AccountCommandsTest : public ::testing::Test {
 protected:
  // Returns the path as a string, ready to be an argument. Using a name again within a test
  // replaces the earlier file.
  std::string vault(const std::string& name, const std::string& bytes) const {
    writeFileAtomically(directory_ / name, bytes);
    return (directory_ / name).string();
  }

  // Runs quivo and checks that no token appears anywhere in what it printed.
  static QuivoResult run(const std::vector<std::string>& arguments) {
    QuivoResult result = runQuivo(arguments);
    for (const std::string* secret : {&token, &oldToken}) {
      // These checks do not stop the test, so the result is still returned and the caller's own
      // expectations run as well.
      EXPECT_EQ(result.out.find(*secret), std::string::npos) << result.out;
      EXPECT_EQ(result.err.find(*secret), std::string::npos) << result.err;
    }
    return result;
  }

 private:
  // GoogleTest builds a new fixture for each test, so no test sees another's vaults.
  testing::TemporaryDirectory directory_;
};

TEST_F(AccountCommandsTest, ReportsUsabilityAtTheExpiryInstant) {
  ASSERT_EQ(token.size(), 43u);  // well formed, so only time and server decide
  const std::string file = vault("vault.json", R"({"active":)" + session(lan) +
                                                   R"(,"pendingRevocations":)" + revocations + "}");
  struct Case {
    // The value of --at must stay fourth, since the failure message prints options[3].
    std::vector<std::string> options;
    bool usable;
  };
  // The expiry instant itself is already too late: 819016199.5 is usable, 819016200 is not, and
  // 15:30 at +07:00 is that same instant. The last two rows ask at 0, long before expiry, so only
  // the server's spelling, a final slash or capitals in the host, makes them unusable.
  const Case cases[] = {
      {{"--server", server, "--at", "2026-12-15T08:29:59.999Z"}, true},
      {{"--server", server, "--at", "819016199.5"}, true},
      {{"--server", server, "--at", "2026-12-15T15:30:00+07:00"}, false},
      {{"--server", server, "--at", "819016200"}, false},
      {{"--server", server + "/", "--at", "0"}, false},
      {{"--server", "https://API.example.com", "--at", "0"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"account", "check", file};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const QuivoResult result = run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An unusable session still counts as signed in and exits with 0; only the usable field
    // changes.
    EXPECT_EQ(result.out, std::string(R"({"signedIn":true,"usable":)") +
                              (c.usable ? "true" : "false") +
                              R"(,"label":"Lan","pendingRevocations":1})" + "\n")
        << c.options[3];
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(AccountCommandsTest, MalformedSessionsAndSignedOutVaults) {
  const std::string google = R"({"id":"not-a-uuid","provider":"google","email":""})";
  const std::string badUser =
      vault("bad-user.json", R"({"active":)" + session(google) + R"(,"pendingRevocations":[]})");
  // The server matches and the time is well before expiry, so the malformed user alone makes this
  // session unusable.
  QuivoResult result = run({"account", "check", badUser, "--server", server, "--at", "0"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, R"({"signedIn":true,"usable":false,"label":"","pendingRevocations":0})"
                        "\n");

  // The added "=" makes the token 44 characters long. The user is intact, so the label is still
  // reported.
  const std::string badToken = vault("bad-token.json", R"({"active":)" + session(lan, token + "=") +
                                                           R"(,"pendingRevocations":[]})");
  result = run({"account", "check", badToken, "--server", server, "--at", "0"});
  EXPECT_EQ(result.out, R"({"signedIn":true,"usable":false,"label":"Lan","pendingRevocations":0})"
                        "\n");

  // With no active key the vault is signed out, and the label is null instead of a string.
  // Revocations are counted all the same.
  const std::string signedOut =
      vault("signed-out.json", R"({"pendingRevocations":)" + revocations + "}");
  result = run({"account", "check", signedOut, "--server", server});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, R"({"signedIn":false,"usable":false,"label":null,"pendingRevocations":1})"
                        "\n");
}

TEST_F(AccountCommandsTest, ErrorsNeverEchoTheVault) {
  struct Case {
    std::string bytes;
    int exitCode;
  };
  // Every document carries a token near its defect, so an error message that quoted the input
  // would be caught by run.
  const Case cases[] = {
      {R"({"active":)" + session(lan) + "}", 3},  // no pendingRevocations
      {R"({"active":)" + session(R"({"id":"x","provider":")" + token + R"("})") +
           R"(,"pendingRevocations":[]})",
       3},  // an unknown provider whose text is a token
      {R"({"active":{"user":)" + lan + R"(,"accessToken":")" + token +
           R"(","expiresAt":"later","serverURL":"s"},"pendingRevocations":[]})",
       3},
      {R"({"pendingRevocations":[{"token":")" + oldToken + R"(","serverURL":"s"}]})", 3},
      {"{\"active\":" + session(lan) + ",\"pendingRevocations\":[", 3},  // cut short
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string file = vault("broken-" + std::to_string(index++) + ".json", c.bytes);
    const QuivoResult result = run({"account", "check", file, "--server", server});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // message begins with the prefix.
    EXPECT_EQ(result.err.rfind("quivo: ", 0), 0u) << result.err;
  }

  const std::string file =
      vault("vault.json", R"({"active":)" + session(lan) + R"(,"pendingRevocations":[]})");
  // This vault is well formed, so the codes below come from the command line: 2 for a missing or
  // unreadable option, 4 for a file that does not exist.
  QuivoResult result = run({"account", "check", file});  // no --server
  EXPECT_EQ(result.exitCode, 2);
  result = run({"account", "check", file, "--server", server, "--at", "tomorrow"});
  EXPECT_EQ(result.exitCode, 2);
  result = run({"account", "check", file + ".missing", "--server", server});
  EXPECT_EQ(result.exitCode, 4);
}

}  // namespace
}  // namespace lc
