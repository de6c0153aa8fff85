/*
 * Listens to the state's status messages and latches a flag once one satisfies the given
 * predicate; later messages never reset it.
 */
#include "screens/workspace/OperationOutcome.hpp"

#include <QObject>

namespace qm::screens {

OperationOutcome::OperationOutcome(app::AppState& state, SuccessText isSuccessText)
    : connection_(QObject::connect(&state, &app::AppState::statusMessageChanged, &state,
                                   [this, &state, isSuccessText = std::move(isSuccessText)] {
                                       const auto& text = state.statusMessage();
                                       if (text && isSuccessText(*text)) {
                                           succeeded_ = true;
                                       }
                                   })) {}

// The connection's context object is the state, not this object, so Qt would not cut it here by
// itself and the lambda would keep a dangling pointer.
OperationOutcome::~OperationOutcome() {
    QObject::disconnect(connection_);
}

OperationOutcome::SuccessText OperationOutcome::exactly(std::string text) {
    return [text = std::move(text)](std::string_view shown) {
        return shown == text;
    };
}

OperationOutcome::SuccessText OperationOutcome::beginningWith(std::string prefix) {
    return [prefix = std::move(prefix)](std::string_view shown) {
        // substr clamps its length, so a text shorter than the prefix simply compares unequal.
        return shown.substr(0, prefix.size()) == prefix;
    };
}

} // namespace qm::screens
