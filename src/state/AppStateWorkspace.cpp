// The workspace operations: the sign-in settings, health, sign-in, the refreshes, captures and
// creations, and opening a web page of the workspace.

#include "state/AppState.hpp"
#include "state/Background.hpp"
#include "state/ServerAddress.hpp"
#include "state/UserText.hpp"

#include <QPointer>
#include <QString>

namespace qm::app {

namespace {

// Any status other than these two counts as open, an empty or unfamiliar one included. The
// comparison is case-sensitive, so "done" would count as open.
bool isOpen(const client::TaskItem& task) {
    return task.status != "DONE" && task.status != "CANCELLED";
}

// Text that isn't blank comes back exactly as typed, blanks at its ends included;
// trimmedUnlessBlank below trims as well.
std::optional<std::string> unlessBlank(const std::string& text) {
    if (isBlank(text)) {
        return std::nullopt;
    }
    return text;
}

// An absent text and a blank one give the same result, so callers need no separate test for
// either.
std::optional<std::string> trimmedUnlessBlank(const std::optional<std::string>& text) {
    if (!text || isBlank(*text)) {
        return std::nullopt;
    }
    return trimmed(*text);
}

} // namespace

// The text is stored and shown even when it can't be used, while the client takes it only if it
// parses and names a scheme. After "example.org" is entered, the field and the settings hold it
// but the client keeps its earlier base URL, which is why the operations that check health and
// sign in ask unusableServerAddress first.
void AppState::updateServerAddress(std::string address) {
    setServerAddressField(trimmed(address));
    // Reads the member, not the argument, so the setter above has to run first for the trimmed
    // text to be stored.
    services_.settings->setText(Settings::serverAddressKey, QString::fromStdString(serverAddress_));
    const auto url = QUrl(QString::fromStdString(serverAddress_), QUrl::StrictMode);
    // The scheme is tested separately because parsesAsURL also accepts relative text such as a
    // bare host name.
    if (parsesAsURL(serverAddress_) && !url.scheme().isEmpty()) {
        api_->setBaseURL(serverAddress_);
    }
}

void AppState::saveEmail(std::string email) {
    setEmailField(trimmed(email));
    services_.settings->setText(Settings::emailKey, QString::fromStdString(email_));
}

// Returns the message to show, or nothing when requests may go out. The message is copied into a
// string because the exception it comes from is a temporary that ends with the statement.
std::optional<std::string> AppState::unusableServerAddress() const {
    // The client may still hold an earlier address; nothing is sent unless the address shown
    // is the one requests go to.
    if (isRequestableServerAddress(serverAddress_)) {
        return std::nullopt;
    }
    return std::string(client::APIError::invalidBaseURL().what());
}

// Callers take the value of errorReports_ before their first suspension and pass it here once they
// succeed. If the count was 4 then and is 5 now, another operation has reported an error in
// between, and its message stays on screen.
void AppState::clearErrorUnlessReportedSince(std::uint64_t reportsBefore) {
    if (errorReports_ == reportsBefore) {
        setErrorMessage(std::nullopt);
    }
}

QCoro::Task<> AppState::checkHealth() {
    // The object can be destroyed while the coroutine is suspended. The QPointer then reads null,
    // so it must be tested after a co_await before any member is touched.
    const QPointer<AppState> self(this);
    const auto reportsBefore = errorReports_;
    if (const auto failure = unusableServerAddress()) {
        setHealth(std::nullopt);
        setErrorMessage(*failure);
        co_return;
    }
    // The lambda captures a copy of api_ rather than this, so the pool thread reads no member of
    // the state. Exceptions from the call come back in outcome.error.
    auto future = onPool([client = api_] { return client->health(); });
    auto outcome = co_await future;
    if (!self) {
        co_return;
    }
    if (outcome.error) {
        setHealth(std::nullopt);
        reportError(outcome.error);
        co_return;
    }
    setHealth(std::move(outcome.value));
    clearErrorUnlessReportedSince(reportsBefore);
}

// Signs in with the address and e-mail currently in the fields, then runs a full refresh. The
// loading flag set at the start is cleared on each path out, except where the object no longer
// exists.
QCoro::Task<> AppState::signIn(std::string password) {
    const QPointer<AppState> self(this);
    const auto reportsBefore = errorReports_;
    setIsLoading(true);
    // Saving comes before the address check, since this call trims the field and hands the address
    // to the client that the login will use.
    updateServerAddress(serverAddress_);
    saveEmail(email_);
    if (const auto failure = unusableServerAddress()) {
        setIsAuthenticated(false);
        setErrorMessage(*failure);
        setIsLoading(false);
        co_return;
    }
    // The e-mail is copied now, so editing the field during the request doesn't change what is
    // sent.
    auto future = onPool([client = api_, email = trimmed(email_), password = std::move(password)] {
        return client->login(email, password);
    });
    auto outcome = co_await future;
    if (!self) {
        co_return;
    }
    if (outcome.error) {
        setIsAuthenticated(false);
        reportError(outcome.error);
        setIsLoading(false);
        co_return;
    }
    // Counted before the refresh starts, so that the refresh takes its own snapshot of signIns_
    // with this sign-in already included.
    ++signIns_;
    setIsAuthenticated(true);
    clearErrorUnlessReportedSince(reportsBefore);
    setStatusMessage("Connected to Quillmere.");
    // Passes on the count taken before the login, so an error that another operation reported
    // during the login also survives a successful refresh.
    auto refresh = refreshAllSince(reportsBefore);
    co_await refresh;
    if (!self) {
        co_return;
    }
    setIsLoading(false);
}

// Not a coroutine itself: the count is read at the moment of the call and the inner task is handed
// straight to the caller.
QCoro::Task<> AppState::refreshAll() {
    return refreshAllSince(errorReports_);
}

// Starts four requests at once but awaits and applies them in a fixed order. A failure leaves a
// partial update: if the tasks fail, health and projects are already new while tasks and inbox
// keep their old contents.
QCoro::Task<> AppState::refreshAllSince(std::uint64_t reportsBefore) {
    const QPointer<AppState> self(this);
    const auto signInsBefore = signIns_;
    setIsLoading(true);
    // One stop source serves all four requests, so a single request_stop on failure reaches
    // whichever are still running.
    std::stop_source stop;
    const auto token = stop.get_token();
    auto healthFuture = onPool([client = api_, token] { return client->health(token); });
    auto projectsFuture = onPool([client = api_, token] { return client->projects(false, token); });
    auto tasksFuture = onPool([client = api_, token] {
        return client->tasks("open", std::nullopt, std::nullopt, token);
    });
    auto inboxFuture = onPool([client = api_, token] { return client->inbox(token); });

    // Applied in this order as each arrives; the first failure stops the rest.
    std::exception_ptr failure;
    auto health = co_await healthFuture;
    if (!self) {
        co_return;
    }
    // The failure is kept rather than reported here, because the other requests have to be stopped
    // and awaited first.
    if (health.error) {
        failure = health.error;
    } else {
        setHealth(std::move(health.value));
    }
    if (!failure) {
        auto projects = co_await projectsFuture;
        if (!self) {
            co_return;
        }
        if (projects.error) {
            failure = projects.error;
        } else {
            setProjects(std::move(*projects.value));
        }
    }
    if (!failure) {
        auto tasks = co_await tasksFuture;
        if (!self) {
            co_return;
        }
        if (tasks.error) {
            failure = tasks.error;
        } else {
            setTasks(std::move(*tasks.value));
            // The received list has been moved away by now, so the count has to read tasks_, after
            // setTasks.
            setOpenTaskCount(std::count_if(tasks_.begin(), tasks_.end(), isOpen));
        }
    }
    if (!failure) {
        auto inbox = co_await inboxFuture;
        if (!self) {
            co_return;
        }
        if (inbox.error) {
            failure = inbox.error;
        } else {
            setInbox(std::move(*inbox.value));
        }
    }

    if (failure) {
        stop.request_stop();
        // Whatever is still in flight ends before the failure is reported; results are dropped.
        co_await projectsFuture;
        co_await tasksFuture;
        co_await inboxFuture;
        // One test is enough for the three awaits above, as nothing between them touches a member.
        if (!self) {
            co_return;
        }
        // signInsBefore is the count from the start of this refresh; signIns_ differs from it if a
        // sign-in succeeded while the requests were running.
        signOutIfUnauthorized(failure, signInsBefore);
        reportError(failure);
        setIsLoading(false);
        co_return;
    }

    // Fills in a selection only when there is none. This is what lets createProject select its new
    // project before the refresh and find it still selected afterwards.
    if (!selectedProjectID_ && !projects_.empty()) {
        setSelectedProjectID(projects_.front().id);
    }
    setStatusMessage("Synced " + std::to_string(projects_.size()) + " projects, " +
                     std::to_string(tasks_.size()) + " tasks, " + std::to_string(inbox_.size()) +
                     " inbox items.");
    clearErrorUnlessReportedSince(reportsBefore);
    setIsLoading(false);
}

// Replaces the task list with one filtered request. The open task count is not touched here, so it
// doesn't follow the filter.
QCoro::Task<> AppState::refreshTasks(std::string filter, std::optional<std::string> projectID,
                                     std::optional<std::string> status) {
    const QPointer<AppState> self(this);
    setIsLoading(true);
    const auto reportsBefore = errorReports_;
    const auto signInsBefore = signIns_;
    auto future =
        onPool([client = api_, filter = std::move(filter), projectID = std::move(projectID),
                status = std::move(status)] { return client->tasks(filter, projectID, status); });
    auto outcome = co_await future;
    if (!self) {
        co_return;
    }
    if (outcome.error) {
        signOutIfUnauthorized(outcome.error, signInsBefore);
        reportError(outcome.error);
        setIsLoading(false);
        co_return;
    }
    setTasks(std::move(*outcome.value));
    clearErrorUnlessReportedSince(reportsBefore);
    setIsLoading(false);
}

// Shared path of the captures and creations: runs `call` on the pool, turns its result into a
// status message with `onSuccess`, then refreshes everything. The result is false only when the
// send itself failed.
template <class Call, class Success>
QCoro::Task<bool> AppState::sendThenRefresh(Call call, Success onSuccess) {
    const QPointer<AppState> self(this);
    const auto reportsBefore = errorReports_;
    auto future = onPool(std::move(call));
    auto outcome = co_await future;
    // With the object gone, the caller still learns whether the send succeeded, but onSuccess is
    // not run and no refresh starts.
    if (!self) {
        co_return !outcome.error;
    }
    if (outcome.error) {
        reportError(outcome.error);
        co_return false;
    }
    // A refresh that succeeds replaces this message with its own "Synced" line.
    setStatusMessage(onSuccess(*outcome.value));
    // The record exists on the server whatever the refresh meets, so the send's success is
    // what the caller learns; a failed refresh is reported as every refresh failure is.
    auto refresh = refreshAllSince(reportsBefore);
    co_await refresh;
    co_return true;
}

QCoro::Task<bool> AppState::capture(std::string title, std::string content,
                                    std::optional<std::string> url) {
    client::CapturePayload payload;
    payload.title = unlessBlank(title);
    payload.content = std::move(content);
    payload.sourceUrl = trimmedUnlessBlank(url);
    // Depends on the line above: a blank or absent address leaves sourceUrl empty and makes the
    // capture a "NOTE", any other text makes it a "URL".
    payload.sourceType = payload.sourceUrl ? "URL" : "NOTE";
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] { return client->capture(payload); },
        [](const client::InboxEntry&) { return std::string("Captured to inbox."); });
}

QCoro::Task<bool> AppState::captureCompanionTranscript(std::string title, std::string content,
                                                       std::string sourceType) {
    client::CapturePayload payload;
    payload.title = isBlank(title) ? capitalizedWords(sourceType) : title;
    payload.content = std::move(content);
    // Copied, not moved, because the success message below still needs sourceType. With "MEETING"
    // that message reads "Saved meeting to Quillmere inbox."
    payload.sourceType = sourceType;
    const std::string success = "Saved " +
                                QString::fromStdString(sourceType).toLower().toStdString() +
                                " to Quillmere inbox.";
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] { return client->capture(payload); },
        [success](const client::InboxEntry&) { return success; });
}

QCoro::Task<bool> AppState::addConversation(std::string title, std::string content,
                                            std::optional<std::string> sourceURL,
                                            std::optional<std::string> projectID) {
    client::ConversationPastePayload payload;
    // A blank title is replaced with a fixed one here, whereas importConversationURL leaves it
    // absent.
    payload.title = isBlank(title) ? "Pasted ChatGPT conversation" : title;
    payload.content = std::move(content);
    payload.provider = "CHATGPT";
    payload.projectId = std::move(projectID);
    payload.sourceUrl = trimmedUnlessBlank(sourceURL);
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] {
            return client->pasteConversation(payload);
        },
        [](const client::PastedConversation& added) {
            return "Added conversation " + added.title + ".";
        });
}

QCoro::Task<bool> AppState::importConversationURL(std::string url, std::string title,
                                                  std::optional<std::string> projectID) {
    client::ConversationURLImportPayload payload;
    payload.url = trimmed(url);
    payload.title = unlessBlank(title);
    payload.projectId = std::move(projectID);
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] {
            return client->importConversationURL(payload);
        },
        [](const client::PastedConversation& imported) {
            return "Imported conversation " + imported.title + ".";
        });
}

QCoro::Task<bool> AppState::createProject(std::string name, std::string objective,
                                          std::string nextAction) {
    client::ProjectCreatePayload payload;
    payload.name = std::move(name);
    payload.objective = unlessBlank(objective);
    payload.status = "ACTIVE";
    payload.priority = "MEDIUM";
    payload.nextAction = unlessBlank(nextAction);
    // The new project is selected before the refresh, which then keeps it selected.
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] { return client->createProject(payload); },
        [this](const client::Project& created) {
            setSelectedProjectID(created.id);
            return "Created project " + created.name + ".";
        });
}

QCoro::Task<bool> AppState::createTask(std::string title, std::optional<std::string> projectID) {
    client::TaskCreatePayload payload;
    payload.title = std::move(title);
    payload.status = "TODO";
    payload.priority = "MEDIUM";
    payload.projectId = std::move(projectID);
    return sendThenRefresh(
        [client = api_, payload = std::move(payload)] { return client->createTask(payload); },
        [](const client::TaskItem&) { return std::string("Created task."); });
}

// When the address doesn't parse, nothing opens and no error is shown.
void AppState::openWebWorkspace(const std::string& path) {
    if (const auto url = webWorkspaceURL(serverAddress_, path)) {
        services_.webOpener->open(*url);
    }
}

} // namespace qm::app
