// quivo account check: whether the vault's active session may be used against
// a server. The vault holds live access tokens; this command reports only
// what the tokens allow and never prints one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "LearningCore/account/AccountVaultState.h"
#include "LearningCore/account/detail/AccountVaultStateJson.h"
#include "LearningCore/foundation/DocumentFile.h"
#include "LearningCore/foundation/Files.h"
#include "LearningCore/foundation/Json.h"
#include "LearningCore/foundation/JsonWriter.h"
#include "cli/Commands.h"
#include "cli/Options.h"

namespace quivo {
namespace {

struct CheckOptions {
  std::filesystem::path vault;
  std::string server;
  AtOption at;
};

void check(const CheckOptions& options) {
  const lc::Instant at = options.at.resolve();
  const auto vault = lc::loadDocument(options.vault, [](std::string_view text) {
    return lc::json::decode<lc::AccountVaultState>(text);
  });
  std::string out;
  lc::json::Writer writer(out);
  writer.beginObject();
  writer.key("signedIn");
  writer.value(vault.active.has_value());
  writer.key("usable");
  writer.value(vault.active && vault.active->isUsable(at, options.server));
  writer.key("label");
  if (vault.active) {
    writer.value(vault.active->user.label());
  } else {
    writer.null();  // signed out: there is no account to name
  }
  writer.key("pendingRevocations");
  writer.value(static_cast<std::int64_t>(vault.pendingRevocations.size()));
  writer.endObject();
  printJson(out);
}

}  // namespace

void addAccountCommands(CLI::App& account) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* checkCommand = account.add_subcommand(
      "check", "Whether the vault's session may be used against a server (never prints tokens)");
  checkCommand->add_option("VAULT_FILE", options->vault, "account vault JSON file")->required();
  checkCommand->add_option("--server", options->server, "base address of the backend")->required();
  options->at.addTo(*checkCommand);
  checkCommand->callback([options] { check(*options); });
}

}  // namespace quivo
