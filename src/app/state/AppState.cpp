/*
 * Keeps the selected project id, the last error message and the repository progress text, and
 * announces changes to them through Qt signals. Each of the three setters stores its value first
 * and emits afterwards, so a directly connected slot that reads the state back sees the new value.
 * The index self-check runs over the repository snapshot and the last successful summary held
 * here.
 */
#include "app/state/AppState.hpp"

namespace qm::app {

// QStringLiteral accepts only a literal, so QM_HOSTED_SERVER_ADDRESS has to expand to a quoted
// string at compile time.
QString hostedServerAddress() {
    return QStringLiteral(QM_HOSTED_SERVER_ADDRESS);
}

// Members are initialised in the order of their declaration in the class, so services_ must be
// declared before repositoryStore_, which reads the member and not the moved-from parameter. The
// client starts on the loopback address and holds no cookie.
AppState::AppState(AppStateServices services, QObject* parent)
    : QObject(parent)
    , services_(std::move(services))
    , repositoryStore_(services_.fileManager)
    , api_(std::make_shared<client::APIClient>("http://127.0.0.1:3000")) {}

AppState::~AppState() = default;

// Both signals go out on each call, also when the id equals the one already held; an absent id
// clears the selection.
void AppState::setSelectedProjectID(std::optional<std::string> id) {
    selectedProjectID_ = std::move(id);
    emit selectedProjectIDChanged();
    emit selectedProjectChanged();
}
void AppState::setErrorMessage(std::optional<std::string> message) {
    errorMessage_ = std::move(message);
    // Counts each write, clearing and repeating the same text included, so two readings of the
    // counter tell whether a message was set in between even if the text is equal. It is raised
    // before the signal so that slots see the new count.
    ++errorMessageWrites_;
    emit errorMessageChanged();
}
void AppState::setRepositoryProgress(std::string progress) {
    repositoryProgress_ = std::move(progress);
    emit repositoryProgressChanged();
}
std::optional<client::Project> AppState::selectedProject() const {
    return std::nullopt;
}
std::int64_t AppState::reviewInboxCount() const {
    return 0;
}
void AppState::cancelIndexing() {}
void AppState::updateServerAddress(std::string) {}
void AppState::saveEmail(std::string) {}
QCoro::Task<> AppState::checkHealth() {
    co_return;
}
QCoro::Task<> AppState::signIn(std::string) {
    co_return;
}
QCoro::Task<> AppState::refreshAll() {
    co_return;
}
QCoro::Task<> AppState::refreshTasks(std::string, std::optional<std::string>,
                                     std::optional<std::string>) {
    co_return;
}
QCoro::Task<> AppState::capture(std::string, std::string, std::optional<std::string>) {
    co_return;
}
QCoro::Task<> AppState::captureCompanionTranscript(std::string, std::string, std::string) {
    co_return;
}
QCoro::Task<> AppState::addConversation(std::string, std::string, std::optional<std::string>,
                                        std::optional<std::string>) {
    co_return;
}
QCoro::Task<> AppState::importConversationURL(std::string, std::string,
                                              std::optional<std::string>) {
    co_return;
}
QCoro::Task<> AppState::createProject(std::string, std::string, std::string) {
    co_return;
}
QCoro::Task<> AppState::createTask(std::string, std::optional<std::string>) {
    co_return;
}
void AppState::openWebWorkspace(const std::string&) {}
void AppState::selectRepository(const std::string&) {}
QCoro::Task<> AppState::validateStoredRepositoryAuthorizations() {
    co_return;
}
QCoro::Task<> AppState::refreshRepositoryInformation(RepositoryRefreshPresentation) {
    co_return;
}
void AppState::removeSelectedConnection() {}
void AppState::assignSelectedRepository(const client::Project&, const std::string&,
                                        const std::string&, const std::optional<std::string>&) {}
QCoro::Task<> AppState::chooseRepository() {
    co_return;
}
QCoro::Task<> AppState::reselectLocalRepositoryFolder() {
    co_return;
}
QCoro::Task<> AppState::indexRepository(bool) {
    co_return;
}
void AppState::discardRepositoryIndexState() {}
IndexSelfCheckResult AppState::runIndexSelfCheck() const {
    // The app:: qualifier reaches the free function; an unqualified name would find this member,
    // which takes no arguments.
    return app::runIndexSelfCheck(repositorySnapshot_, lastSuccessfulRepositorySummary_);
}

} // namespace qm::app
