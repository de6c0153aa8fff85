/*
 * Drives the real git program in a temporary repository. Commands go through git(), which runs one
 * command in the root with a filtered environment and throws when it fails, so a test stops at the
 * first step that goes wrong. The merge in makeConflict bypasses it, because there failure is the
 * wanted result.
 */
#include "support/git/GitFixture.hpp"

#include "platform/process/Process.hpp"

#include <stdexcept>

namespace qm::testing {

namespace {

process::Environment fixtureEnvironment() {
    auto environment = process::Environment::current();
    // An inherited GIT_DIR, for example, would aim the commands at another repository. The removal
    // comes first because the variables set next share the prefix.
    environment.removePrefixed("GIT_");
    environment.set("GIT_CONFIG_GLOBAL", "/dev/null");
    environment.set("GIT_CONFIG_NOSYSTEM", "1");
    return environment;
}

} // namespace

GitFixture::GitFixture()
    : folder_("qm-git") {
    git({"init", "-q", "-b", "main"});
    // With global and system configuration shut out, commits need an identity from the repository
    // itself.
    git({"config", "user.name", "Test Author"});
    git({"config", "user.email", "author@example.invalid"});
    git({"config", "commit.gpgsign", "false"});
}

std::filesystem::path GitFixture::write(std::string_view relative,
                                        std::string_view contents) const {
    return folder_.write(relative, contents);
}

void GitFixture::remove(std::string_view relative) const {
    std::filesystem::remove_all(root() / std::filesystem::path(std::string(relative)));
}

std::string GitFixture::git(const std::vector<std::string>& arguments) const {
    const auto completion =
        process::run({"/usr/bin/git", arguments, root().string(), fixtureEnvironment()});
    if (!completion.succeeded()) {
        std::string joined;
        for (const auto& argument : arguments) {
            joined += " " + argument;
        }
        throw std::runtime_error("git" + joined + " failed");
    }
    return completion.standardOutput;
}

std::string GitFixture::commitAll(std::string_view message) const {
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
    auto head = git({"rev-parse", "HEAD"});
    // rev-parse ends its output with a newline, which would spoil comparisons and later use as an
    // argument.
    while (!head.empty() && head.back() == '\n') {
        head.pop_back();
    }
    return head;
}

void GitFixture::addRemote(std::string_view name, std::string_view url) const {
    git({"remote", "add", std::string(name), std::string(url)});
}

void GitFixture::detachHead() const {
    git({"checkout", "-q", "--detach", "HEAD"});
}

void GitFixture::makeConflict(std::string_view relative) const {
    const std::string path(relative);
    // Must start on main, and works once per repository, since creating "other" fails if it
    // exists. Both branches then write different text to the same file from a common base, so git
    // cannot merge them by itself.
    git({"checkout", "-q", "-b", "other"});
    write(relative, "theirs\n");
    commitAll("theirs");
    git({"checkout", "-q", "main"});
    write(relative, "ours\n");
    commitAll("ours");
    const auto completion = process::run(
        {"/usr/bin/git", {"merge", "-q", "other"}, root().string(), fixtureEnvironment()});
    // The check is inverted: a merge that succeeds means there is no conflict to test with.
    if (completion.succeeded()) {
        throw std::runtime_error("merge of " + path + " did not conflict");
    }
}

} // namespace qm::testing
