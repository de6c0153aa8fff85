#pragma once

// One environment variable changed for a test's length: set or removed now, changed again at
// will, and put back as it was before (value, or absence) when the helper goes.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace qm::testing {

class ScopedVariable {
public:
    // Absent `value`: the variable is removed.
    explicit ScopedVariable(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            saved_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void set(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace qm::testing
