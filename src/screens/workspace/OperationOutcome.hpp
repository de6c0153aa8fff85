#pragma once

// Tells whether one awaited operation of the application state succeeded. The operations never
// throw and report a failure only through the error message; each success writes its own
// status text ("Captured to inbox.", "Created task." ...) before the workspace refresh that
// follows it. A screen that must keep what the user typed when the operation fails watches
// for that text while it awaits the operation.

#include "app/state/AppState.hpp"

#include <QMetaObject>

#include <functional>
#include <string>
#include <string_view>

namespace qm::screens {

class OperationOutcome {
public:
    using SuccessText = std::function<bool(std::string_view)>;

    // Watches from now until destroyed.
    OperationOutcome(app::AppState& state, SuccessText isSuccessText);
    ~OperationOutcome();
    OperationOutcome(const OperationOutcome&) = delete;
    OperationOutcome& operator=(const OperationOutcome&) = delete;

    bool succeeded() const { return succeeded_; }

    // Success texts: exactly `text`, or beginning with `prefix`.
    static SuccessText exactly(std::string text);
    static SuccessText beginningWith(std::string prefix);

private:
    bool succeeded_ = false;
    QMetaObject::Connection connection_;
};

} // namespace qm::screens
