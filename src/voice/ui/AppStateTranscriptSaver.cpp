#include "voice/ui/AppStateTranscriptSaver.hpp"

#include "app/state/AppState.hpp"

#include <memory>

namespace qm::voice {

AppStateTranscriptSaver::AppStateTranscriptSaver(app::AppState& state)
    : state_(&state) {}

namespace {

// Notes whether the state announces `success` until the connection is dropped. Kept out of the
// coroutine: g++ 12 mishandles lambdas inside coroutine bodies.
struct SuccessWatch {
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);
    QMetaObject::Connection connection;
};

SuccessWatch watchForSuccess(app::AppState& state, std::string success) {
    SuccessWatch watch;
    // The state is the connection's context, so the function runs only while it lives.
    app::AppState* announcer = &state;
    watch.connection =
        QObject::connect(announcer, &app::AppState::statusMessageChanged, announcer,
                         [announcer, success = std::move(success), seen = watch.seen] {
                             const std::optional<std::string>& message = announcer->statusMessage();
                             if (message.has_value() && message.value() == success) {
                                 *seen = true;
                             }
                         });
    return watch;
}

} // namespace

QCoro::Task<bool> AppStateTranscriptSaver::save(std::string title, std::string content,
                                                std::string sourceType) {
    const QPointer<app::AppState> state = state_;
    if (state.isNull()) {
        co_return false;
    }
    const SuccessWatch watch = watchForSuccess(
        *state, "Saved " + QString::fromStdString(sourceType).toLower().toStdString() +
                    " to Quillmere inbox.");
    auto capture = state->captureCompanionTranscript(std::move(title), std::move(content),
                                                     std::move(sourceType));
    co_await capture;
    QObject::disconnect(watch.connection);
    co_return *watch.seen;
}

} // namespace qm::voice
