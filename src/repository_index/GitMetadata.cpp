/*
 * Runs Git to describe a repository's state and to list its visible files. GitRunner::command
 * builds the process setup for the Git calls here, while GitRunner::run turns any failure into an
 * absent value. The identity is assembled from several such runs, so one failed read leaves its
 * own field empty and the others stand. The listing calls the process layer directly instead,
 * because it must tell a stop from a failure and needs the output untrimmed. Its bytes then go
 * through parseGitListing, which checks, sorts and deduplicates them.
 */
#include "repository_index/GitMetadata.hpp"

#include "platform/text/Unicode.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/PathPieces.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositorySecurity.hpp"

#include <algorithm>
#include <iostream>

namespace qm::index {
namespace {

namespace fs = std::filesystem;

// Tells whether the run worked, not whether it printed anything: an empty output still counts as
// "success".
const char* outcome(const std::optional<std::string>& output) {
    return output ? "success" : "failed";
}

} // namespace

std::vector<GitVisiblePath> parseGitListing(std::string_view zeroSeparated) {
    std::vector<GitVisiblePath> paths;
    for (const auto piece : detail::nonEmptyPieces(zeroSeparated, '\0')) {
        // This must come before nfc, which would turn bad bytes into U+FFFD and produce a key that
        // no longer stands for the listed name.
        if (!text::isValidUtf8(piece)) {
            continue;
        }
        auto key = text::nfc(piece);
        // The key is what the records and the manifest hold: it must pass the same rule.
        if (!RepositorySecurity::isSafeRelativePath(piece) ||
            !RepositorySecurity::isSafeRelativePath(key)) {
            throw RepositorySecurityError(RepositorySecurityError::Case::pathEscapesRoot);
        }
        // `piece` is only a view into the listing, so the raw name is copied to outlive it.
        paths.push_back({std::move(key), std::string(piece)});
    }
    // Stable, so of two names with one NFC form the first Git listed is kept.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    // std::unique compares neighbours only and keeps the first of each run, so it depends on the
    // sort above. A name listed once with a composed "é" and once with "e" plus U+0301 has one key
    // and leaves one entry.
    paths.erase(std::unique(paths.begin(), paths.end(),
                            [](const auto& a, const auto& b) { return a.path == b.path; }),
                paths.end());
    return paths;
}

process::Command GitRunner::command(const std::vector<std::string>& arguments,
                                    const fs::path& folder,
                                    const std::vector<std::string>& blankedKeys) {
    process::Command command;
    command.executable = executable;
    // Passed on the command line, this also reaches any Git process that this one starts.
    command.arguments = {"-c", "core.fsmonitor=false"};
    // The `-c` option belongs to Git itself and has to stand before the subcommand, so the
    // caller's arguments are appended after it.
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.workingDirectory = folder.string();
    command.environment = process::Environment::current();
    // Removal has to come before the GIT_ variables set below, or it would delete them too.
    command.environment.removePrefixed("GIT_");
    command.environment.set("GIT_OPTIONAL_LOCKS", "0");
    // Settings given this way take keys as they are, whatever characters a driver name holds.
    if (!blankedKeys.empty()) {
        // Git reads exactly this many pairs, numbered from 0: two keys give a count of 2 with
        // KEY_0, VALUE_0, KEY_1 and VALUE_1. A `-c` argument would instead end the key at its
        // first "=".
        command.environment.set("GIT_CONFIG_COUNT", std::to_string(blankedKeys.size()));
        for (std::size_t i = 0; i < blankedKeys.size(); ++i) {
            command.environment.set("GIT_CONFIG_KEY_" + std::to_string(i), blankedKeys[i]);
            command.environment.set("GIT_CONFIG_VALUE_" + std::to_string(i), "");
        }
    }
    return command;
}

std::optional<std::string> GitRunner::run(const std::vector<std::string>& arguments,
                                          const fs::path& folder, const std::stop_token& stop,
                                          const std::vector<std::string>& blankedKeys) {
    // A stop or timeout also ends up as an absent value, so callers of this method cannot tell it
    // from a Git failure. A successful run that prints nothing returns a present, empty string.
    try {
        const auto completion = process::run(command(arguments, folder, blankedKeys),
                                             {.timeLimit = std::chrono::seconds(60), .stop = stop});
        if (!completion.succeeded() || !text::isValidUtf8(completion.standardOutput)) {
            return std::nullopt;
        }
        return text::trimmed(completion.standardOutput, text::TrimSet::blanksAndNewlines);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::string> GitRunner::filterDriverKeys(const fs::path& folder,
                                                     const std::stop_token& stop) {
    std::vector<std::string> keys;
    try {
        const auto completion =
            process::run(command({"config", "-z", "--show-scope", "--includes", "--get-regexp",
                                  R"(^filter\..*\.(clean|smudge|process|required)$)"},
                                 folder),
                         {.timeLimit = std::chrono::seconds(60), .stop = stop});
        if (!completion.succeeded()) {
            return keys; // none configured, or no repository
        }
        // Pairs of "scope\0" and "key\nvalue\0". Only the repository's own settings are
        // blanked: filters the user installed (global or system, such as a large-file filter)
        // keep working.
        const auto pieces = detail::nonEmptyPieces(completion.standardOutput, '\0');
        // Steps through scope and setting together; the bound ignores a last scope that has no
        // setting after it.
        for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
            if (pieces[i] == "local" || pieces[i] == "worktree") {
                // The key ends at the first newline: "filter.x.clean", newline, "cat" yields
                // "filter.x.clean". If there is no newline, find returns npos and the whole piece
                // is the key.
                keys.emplace_back(pieces[i + 1].substr(0, pieces[i + 1].find('\n')));
            }
        }
    } catch (const std::exception&) {
    }
    return keys;
}

GitIdentity RepositoryIndexer::repositoryIdentity(const fs::path& repository,
                                                  const std::stop_token& stop) {
    // Git prints nothing here when HEAD is detached, so an empty output is turned into an absent
    // branch further down, and `detached` follows from that.
    const auto branch = GitRunner::run({"branch", "--show-current"}, repository, stop);
    const auto head = GitRunner::run({"rev-parse", "HEAD"}, repository, stop);
    const auto remotesOutput = GitRunner::run({"remote"}, repository, stop);
    std::vector<std::string> remotes;
    if (remotesOutput) {
        for (const auto name : detail::nonEmptyPieces(*remotesOutput, '\n')) {
            remotes.emplace_back(name);
        }
    }
    // A remote named "origin" wins, and otherwise a sole remote is used. With several remotes and
    // no "origin" none is chosen, so the result does not depend on their order.
    std::optional<std::string> chosen;
    if (std::find(remotes.begin(), remotes.end(), "origin") != remotes.end()) {
        chosen = "origin";
    } else if (remotes.size() == 1) {
        chosen = remotes.front();
    }
    std::optional<std::string> remoteURL;
    if (chosen) {
        remoteURL = RepositorySecurity::sanitizedRemote(
            GitRunner::run({"remote", "get-url", *chosen}, repository, stop));
    }
    // The driver keys are read first, as an argument, because this status run needs them blanked.
    const auto status = GitRunner::run({"status", "--porcelain"}, repository, stop,
                                       GitRunner::filterDriverKeys(repository, stop));

    // The folder name stands in when there is no remote URL: a folder "app" without commits gives
    // "app|". Branch and local changes are not part of the key, so two clones with the same remote
    // URL and commit share a fingerprint.
    const std::string key =
        remoteURL.value_or(detail::lastPathComponent(repository)) + "|" + head.value_or("");
    GitIdentity identity;
    identity.branch = branch && !branch->empty() ? branch : std::nullopt;
    identity.headCommit = head && !head->empty() ? head : std::nullopt;
    identity.remoteURL = remoteURL;
    identity.fingerprint = RepositorySecurity::hash(key);
    identity.detached = !identity.branch.has_value();
    if (!status) {
        // An unreadable working tree is not known to be clean.
        identity.dirty = false;
        identity.changeSummary = "unknown";
    } else if (status->empty()) {
        identity.dirty = false;
        identity.changeSummary = "clean";
    } else {
        identity.dirty = true;
        identity.changeSummary =
            "dirty (" + std::to_string(detail::nonEmptyPieces(*status, '\n').size()) + " changes)";
    }

    // The log line holds outcomes and a count, not branch names or URLs. Its "dirty=" tells
    // whether the status read worked, not whether the tree has changes. The text is joined first
    // and written with one insertion.
    std::cout << "[RepositoryMetadata] root=resolved branch=" + std::string(outcome(branch)) +
                     " head=" + outcome(head) + " dirty=" + outcome(status) +
                     " remotes=count:" + std::to_string(remotes.size()) +
                     " canonicalRemote=" + (remoteURL ? "success" : "missing") +
                     " fingerprint=success\n"
              << std::flush;
    return identity;
}

std::vector<GitVisiblePath> RepositoryIndexer::gitVisiblePaths(const fs::path& repository,
                                                               const std::stop_token& stop) {
    process::Completion completion;
    try {
        completion = process::run(
            GitRunner::command({"ls-files", "-c", "-o", "--exclude-standard", "-z"}, repository),
            {.timeLimit = std::chrono::seconds(60), .stop = stop});
    } catch (const process::ProcessStopped&) {
        throw RepositoryIndexCancelled();
    }
    if (!completion.succeeded()) {
        throw RepositorySecurityError(RepositorySecurityError::Case::notGitRepository);
    }
    return parseGitListing(completion.standardOutput);
}

} // namespace qm::index
