/*
 * Keeps an environment as a flat list of NAME=value strings, in which lookups and removals are
 * linear scans over exact, case-sensitive names. The list is a copy, so edits do not reach this
 * process's own environ.
 */
#include "platform/process/Environment.hpp"

#include <algorithm>

extern char** environ;

namespace qm::process {
namespace {

std::string_view nameOf(std::string_view entry) {
    // Splits at the first '=': "A=b=c" has the name A, and an entry without '=' is all name.
    return entry.substr(0, entry.find('='));
}

} // namespace

Environment Environment::current() {
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.entries_.emplace_back(*entry);
    }
    return environment;
}

Environment& Environment::set(std::string_view name, std::string_view value) {
    // Neither view may point into entries_, since the removal frees or shifts those strings before
    // they are copied.
    remove(name);
    entries_.push_back(std::string(name) + "=" + std::string(value));
    return *this;
}

Environment& Environment::remove(std::string_view name) {
    std::erase_if(entries_, [&](const std::string& e) { return nameOf(e) == name; });
    return *this;
}

Environment& Environment::removePrefixed(std::string_view prefix) {
    std::erase_if(entries_, [&](const std::string& e) { return nameOf(e).starts_with(prefix); });
    return *this;
}

bool Environment::has(std::string_view name) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const std::string& e) { return nameOf(e) == name; });
}

} // namespace qm::process
