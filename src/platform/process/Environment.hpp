#pragma once

// A copy of a process environment that a caller cleans before handing it to a child.

#include <string>
#include <string_view>
#include <vector>

namespace qm::process {

class Environment {
public:
    Environment() = default;

    // A copy of this process's environment as it is now.
    static Environment current();

    // Sets one variable, replacing every earlier entry of that name (the entry moves last).
    Environment& set(std::string_view name, std::string_view value);
    Environment& remove(std::string_view name);
    // Removes every variable whose name begins with `prefix`.
    Environment& removePrefixed(std::string_view prefix);

    bool has(std::string_view name) const;
    // "NAME=value" entries.
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

} // namespace qm::process
