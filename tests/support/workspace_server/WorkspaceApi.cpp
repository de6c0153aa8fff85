/*
 * Answers requests against an in-memory workspace. Control enters at handle, which takes the lock,
 * routes on path and method, checks the session cookie and parses a POST body before calling one
 * endpoint method. The endpoints validate with checkFields, read or change data_, and wrap their
 * result with success or failure. They rely on the lock that handle holds and take none
 * themselves. A client has to log in first, because login is what adds the tokens that
 * hasLiveSession looks for.
 */
#include "support/workspace_server/WorkspaceApi.hpp"

#include "platform/crypto/Crypto.hpp"
#include "platform/time/Time.hpp"
#include "support/workspace_server/HttpWire.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace qm::testing {
namespace {

// login spells this name out again in its Set-Cookie text, so the two must change together.
constexpr std::string_view sessionCookieName = "zuvo_session";

ScriptedAnswer success(int status, json::Value data) {
    return ScriptedAnswer::json(status,
                                json::dump(json::Value{{"ok", true}, {"data", std::move(data)}}));
}

ScriptedAnswer failure(int status, std::string_view text) {
    return ScriptedAnswer::json(status, json::dump(json::Value{{"ok", false}, {"error", text}}));
}

// Writes two digits per byte, high half first: the byte 0x3f becomes "3f", so the result is twice
// as long as the input.
std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, a byte above 127 would be negative and index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

std::string nowText() {
    return time::formatISO8601(std::chrono::system_clock::now());
}

// Gives empty text when the value is not an object, the key is absent or the member is not a
// string, so callers can read seeded JSON of any shape without a throw. They cannot tell those
// cases from a member that is really empty.
std::string textOf(const json::Value& object, const char* key) {
    if (object.is_object()) {
        const auto found = object.find(key);
        if (found != object.end() && found->is_string()) {
            return found->get<std::string>();
        }
    }
    return {};
}

// Lowers letters and digits and turns each run of other bytes into one dash, with none at either
// end. "My  App!" becomes "my-app": the second blank adds nothing after the first dash, and the
// dash from "!" is trimmed. A name without letters or digits, such as "!!!", becomes "project".
std::string slugOf(std::string_view name) {
    std::string slug;
    for (const char signedChar : name) {
        // isalnum and tolower are undefined for negative values other than EOF, hence the unsigned
        // byte.
        const auto c = static_cast<unsigned char>(signedChar);
        if (std::isalnum(c)) {
            slug.push_back(static_cast<char>(std::tolower(c)));
        } else if (!slug.empty() && slug.back() != '-') {
            slug.push_back('-');
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    return slug.empty() ? "project" : slug;
}

// The body of a POST: a JSON object sent as application/json.
struct BodyCheck {
    std::optional<json::Value> body;
    std::string error;
};

// Exactly one half of the result is useful: body is set on success, and error holds the text for a
// 400 otherwise. Callers test body.
BodyCheck readJsonBody(const RecordedRequest& request) {
    const auto contentType = request.header("Content-Type");
    // Parameters are cut off, so "application/json; charset=utf-8" passes. Without a ";" find
    // gives npos and the whole value is kept; a missing header gives empty text, which fails the
    // comparison below.
    const auto mediaType =
        contentType ? std::string_view(*contentType).substr(0, contentType->find(';')) : "";
    auto trimmed = mediaType;
    // Blanks may stand before the ";", as in "application/json ; charset=utf-8".
    while (!trimmed.empty() && trimmed.back() == ' ') {
        trimmed.remove_suffix(1);
    }
    if (!wire::equalsIgnoringCase(trimmed, "application/json")) {
        return {std::nullopt, "Content-Type must be application/json."};
    }
    try {
        auto body = json::parse(request.body);
        // Valid JSON such as [1] or "x" is refused here, so the endpoints can look up members
        // without checking the type again.
        if (!body.is_object()) {
            return {std::nullopt, "Request body must be a JSON object."};
        }
        return {std::move(body), {}};
    } catch (const json::DecodeError&) {
        return {std::nullopt, "Request body must be a JSON object."};
    } catch (const json::Value::exception&) {
        // A number beyond the range of a double fails in the parser itself; left uncaught it
        // would end the whole server.
        return {std::nullopt, "Request body must be a JSON object."};
    }
}

// One text member that an endpoint accepts, for checkFields.
struct FieldRule {
    const char* name;
    bool required;
};

// Every listed member must be a string when present, required ones present; no member of
// the body may be null. Empty when the body passes.
std::string checkFields(const json::Value& body, std::initializer_list<FieldRule> rules) {
    // Rules are tried in the order listed and the first failure is returned, so that order decides
    // which message a body with several faults gets.
    for (const auto& rule : rules) {
        const auto found = body.find(rule.name);
        if (found == body.end()) {
            if (rule.required) {
                return std::string("Missing required field: ") + rule.name + ".";
            }
            continue;
        }
        if (found->is_null()) {
            return std::string("Field must not be null: ") + rule.name + ".";
        }
        if (!found->is_string()) {
            return std::string("Field must be a string: ") + rule.name + ".";
        }
    }
    // The first loop has covered the listed members, so this one catches nulls in unlisted ones.
    // Unlisted members that are not null pass and are ignored.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it->is_null()) {
            return "Field must not be null: " + it.key() + ".";
        }
    }
    return {};
}

// Copies the optional text members that are present.
void copyPresent(const json::Value& from, json::Value& to,
                 std::initializer_list<const char*> keys) {
    // An absent key stays absent in the target instead of turning into null.
    for (const auto* key : keys) {
        if (from.contains(key)) {
            to[key] = from.at(key);
        }
    }
}

// Any other text counts as open, including the empty text that textOf gives for a task without a
// status.
bool isOpenStatus(const std::string& status) {
    return status != "DONE" && status != "CANCELLED";
}

} // namespace

WorkspaceApi::WorkspaceApi(Account account, WorkspaceSeed seed)
    : account_(std::move(account))
    , data_(std::move(seed)) {}

// Returns a copy made under the lock, so the caller holds no reference into shared state.
Account WorkspaceApi::account() const {
    const std::lock_guard lock(mutex_);
    return account_;
}

// Replaces the whole workspace, while sessions stay live: a client that has logged in goes on with
// the new data.
void WorkspaceApi::seed(WorkspaceSeed seed) {
    const std::lock_guard lock(mutex_);
    data_ = std::move(seed);
}

void WorkspaceApi::addProject(json::Value project) {
    const std::lock_guard lock(mutex_);
    data_.projects.push_back(std::move(project));
}

void WorkspaceApi::addTask(json::Value task) {
    const std::lock_guard lock(mutex_);
    data_.tasks.push_back(std::move(task));
}

void WorkspaceApi::addInboxEntry(json::Value entry) {
    const std::lock_guard lock(mutex_);
    data_.inbox.push_back(std::move(entry));
}

// Replaces the earlier list for this id. The project need not exist yet, but listRepositories
// answers 404 until it does.
void WorkspaceApi::setRepositories(const std::string& projectId,
                                   std::vector<json::Value> repositories) {
    const std::lock_guard lock(mutex_);
    data_.repositories[projectId] = std::move(repositories);
}

WorkspaceSeed WorkspaceApi::contents() const {
    const std::lock_guard lock(mutex_);
    return data_;
}

// The tokens come out in the sorted order of the set, not in the order of the logins.
std::vector<std::string> WorkspaceApi::liveSessions() const {
    const std::lock_guard lock(mutex_);
    return {sessions_.begin(), sessions_.end()};
}

// Clients keep their cookies, but their next request gets a 401 unless it is for health or login.
void WorkspaceApi::expireSessions() {
    const std::lock_guard lock(mutex_);
    sessions_.clear();
}

// Walks each Cookie field pair by pair: "a=1; zuvo_session=T" gives "a=1", then " zuvo_session=T",
// whose leading blank is dropped before the name is compared. One live token is enough, so a stale
// session cookie beside it does no harm. The caller must hold mutex_.
bool WorkspaceApi::hasLiveSession(const RecordedRequest& request) const {
    for (const auto& header : request.headerValues("Cookie")) {
        std::string_view rest = header;
        while (!rest.empty()) {
            const auto semicolon = rest.find(';');
            auto pair = rest.substr(0, semicolon);
            // The last pair has no semicolon. Adding 1 to npos would wrap to 0 and hand back the
            // same text for ever, so the rest is emptied explicitly.
            rest = semicolon == std::string_view::npos ? std::string_view()
                                                       : rest.substr(semicolon + 1);
            while (!pair.empty() && pair.front() == ' ') {
                pair.remove_prefix(1);
            }
            const auto equals = pair.find('=');
            if (equals != std::string_view::npos && pair.substr(0, equals) == sessionCookieName &&
                sessions_.contains(std::string(pair.substr(equals + 1)))) {
                return true;
            }
        }
    }
    return false;
}

// Six random bytes give twelve hex digits after the prefix and underscore, so ids carry no order
// of creation. Nothing compares them with ids already in use.
std::string WorkspaceApi::nextId(std::string_view prefix) {
    return std::string(prefix) + "_" + hex(crypto::randomBytes(6));
}

// The pointer leads into data_.projects, so it holds only while mutex_ is held and the vector is
// not changed. If an id occurs twice, the first project wins.
const json::Value* WorkspaceApi::findProject(const std::string& id) const {
    for (const auto& project : data_.projects) {
        if (textOf(project, "id") == id) {
            return &project;
        }
    }
    return nullptr;
}

// The writable twin, which createTask uses to raise a project's task count.
json::Value* WorkspaceApi::findProject(const std::string& id) {
    for (auto& project : data_.projects) {
        if (textOf(project, "id") == id) {
            return &project;
        }
    }
    return nullptr;
}

// The lock covers the whole request, so each one sees and leaves a consistent workspace. Since
// std::mutex is not recursive, nothing called from here may use the public methods that lock it
// again.
ScriptedAnswer WorkspaceApi::handle(const RecordedRequest& request) {
    const std::lock_guard lock(mutex_);
    const auto& method = request.method;
    const auto& path = request.path;
    // Health and login come before the session check because a client without a cookie must be
    // able to reach them. The health answer is plain JSON, without the "ok" and "data" wrapper of
    // the other answers.
    if (path == "/api/health") {
        if (method != "GET") {
            return failure(405, "Method not allowed.");
        }
        return ScriptedAnswer::json(200, R"({"app":true,"database":true,"status":"ok"})");
    }
    if (path == "/api/auth/login") {
        if (method != "POST") {
            return failure(405, "Method not allowed.");
        }
        return login(request);
    }
    // From here on a missing session outranks other errors: even an unknown path gives 401, not
    // 404.
    if (!hasLiveSession(request)) {
        return failure(401, FakeWorkspaceServer::unauthenticatedText);
    }

    // Holds a value only for a POST whose body parsed, so the routes below test it in place of the
    // method. Parsing comes before routing, so a POST with a bad body to an unknown path gets 400.
    std::optional<json::Value> body;
    if (method == "POST") {
        auto check = readJsonBody(request);
        if (!check.body) {
            return failure(400, check.error);
        }
        body = std::move(check.body);
    }

    // GET lists, POST creates, and other methods have no body and end in 405.
    if (path == "/api/projects") {
        return method == "GET" ? listProjects(request)
               : body          ? createProject(*body)
                               : failure(405, "Method not allowed.");
    }
    if (path == "/api/tasks") {
        return method == "GET" ? listTasks(request)
               : body          ? createTask(*body)
                               : failure(405, "Method not allowed.");
    }
    if (path == "/api/inbox") {
        if (method == "GET") {
            return success(200, json::Value(data_.inbox));
        }
        return body ? createInboxEntry(*body) : failure(405, "Method not allowed.");
    }
    // This path and the next two take POST alone; other methods fall through to the 404 at the
    // end.
    if (path == "/api/conversations/paste" && body) {
        return pasteConversation(*body);
    }
    if (path == "/api/conversations/import-url" && body) {
        return importConversation(*body);
    }
    if (path == "/api/ask" && body) {
        return ask(*body);
    }
    constexpr std::string_view projectsPrefix = "/api/projects/";
    constexpr std::string_view repositoriesSuffix = "/repositories";
    // The size test demands at least one character between prefix and suffix. It also stops the
    // two from overlapping: "/api/projects/repositories" has 26 characters and matches both, but
    // prefix and suffix take 14 + 13 = 27, so the subtraction below would wrap round.
    if (method == "GET" && path.starts_with(projectsPrefix) && path.ends_with(repositoriesSuffix) &&
        path.size() > projectsPrefix.size() + repositoriesSuffix.size()) {
        const auto segment = std::string_view(path).substr(
            projectsPrefix.size(), path.size() - projectsPrefix.size() - repositoriesSuffix.size());
        // The segment is still encoded, so a slash written as %2F does not count as a separator
        // here.
        if (segment.find('/') == std::string_view::npos) {
            return listRepositories(segment);
        }
    }
    return failure(404, "Not found.");
}

// Checks come in a fixed order: body, fields, then credentials. Each successful login adds a
// session and leaves earlier ones live.
ScriptedAnswer WorkspaceApi::login(const RecordedRequest& request) {
    const auto check = readJsonBody(request);
    if (!check.body) {
        return failure(400, check.error);
    }
    if (const auto error = checkFields(*check.body, {{"email", true}, {"password", true}});
        !error.empty()) {
        return failure(400, error);
    }
    // A wrong email and a wrong password get the same answer. Both comparisons are exact,
    // including upper and lower case.
    if (check.body->at("email").get<std::string>() != account_.email ||
        check.body->at("password").get<std::string>() != account_.password) {
        return failure(401, FakeWorkspaceServer::invalidCredentialsText);
    }
    // 24 random bytes make a token of 48 hex digits. It is stored as bare text, which is what
    // hasLiveSession looks up after the "=".
    auto token = hex(crypto::randomBytes(24));
    sessions_.insert(token);
    // The session cookie comes between two others, each in a field of its own.
    return success(200, json::Value{{"mustChangePassword", false}})
        .withHeader("Set-Cookie",
                    "zuvo_csrf=" + hex(crypto::randomBytes(16)) + "; Path=/; SameSite=Lax")
        .withHeader("Set-Cookie",
                    "zuvo_session=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=86400")
        .withHeader("Set-Cookie",
                    "zuvo_theme=light; Path=/; Expires=Wed, 21 Oct 2037 07:28:00 GMT");
}

// Leaves out archived projects by default; "archived=true" adds them to the others and does not
// select them alone.
ScriptedAnswer WorkspaceApi::listProjects(const RecordedRequest& request) const {
    const auto items = wire::parseQuery(request.query);
    if (!items) {
        return failure(400, "The query is not valid.");
    }
    bool archived = false;
    // Unknown names are ignored, and when "archived" is repeated the last value counts, though
    // each one must be valid.
    for (const auto& [name, value] : *items) {
        if (name == "archived") {
            if (value != "true" && value != "false") {
                return failure(400, "archived must be true or false.");
            }
            archived = value == "true";
        }
    }
    // Starting from an explicit array makes an empty result "[]" and not null.
    json::Value list = json::Value::array();
    for (const auto& project : data_.projects) {
        if (archived || textOf(project, "status") != "ARCHIVED") {
            list.push_back(project);
        }
    }
    return success(200, std::move(list));
}

// Status and priority may be any text, since only their presence and type are checked. The answer
// is the stored project with its generated members.
ScriptedAnswer WorkspaceApi::createProject(const json::Value& body) {
    if (const auto error = checkFields(body, {{"name", true},
                                              {"description", false},
                                              {"objective", false},
                                              {"status", true},
                                              {"priority", true},
                                              {"currentFocus", false},
                                              {"nextAction", false}});
        !error.empty()) {
        return failure(400, error);
    }
    const auto name = body.at("name").get<std::string>();
    if (name.empty()) {
        return failure(400, "A project needs a name.");
    }
    // Looks for the first free slug: with "alpha" taken, a second "Alpha" gets "alpha-2" and a
    // third "alpha-3". Each try starts again from the name, so suffixes do not pile up as
    // "alpha-2-3".
    auto slug = slugOf(name);
    for (int n = 2; std::any_of(data_.projects.begin(), data_.projects.end(),
                                [&](const json::Value& p) { return textOf(p, "slug") == slug; });
         ++n) {
        slug = slugOf(name) + "-" + std::to_string(n);
    }
    json::Value project{{"id", nextId("proj")},
                        {"name", name},
                        {"slug", slug},
                        {"status", body.at("status")},
                        {"health", "ON_TRACK"},
                        {"priority", body.at("priority")},
                        {"progress", 0},
                        {"lastActivityAt", nowText()},
                        {"_count", {{"tasks", 0}, {"blockers", 0}, {"ideas", 0}}}};
    copyPresent(body, project, {"description", "objective", "currentFocus", "nextAction"});
    // Stored as a copy first, because the next line moves the object into the answer.
    data_.projects.push_back(project);
    return success(201, std::move(project));
}

// The id comes from the path, where "+" is an ordinary character, so it is not decoded as a blank.
// An id that does not decode gets the same 404 as an unknown one.
ScriptedAnswer WorkspaceApi::listRepositories(std::string_view encodedId) const {
    const auto id = wire::percentDecode(encodedId, false);
    if (!id || !findProject(*id)) {
        return failure(404, "Project not found.");
    }
    // A known project for which no list was set answers with an empty array, not an error.
    const auto found = data_.repositories.find(*id);
    json::Value list = json::Value::array();
    if (found != data_.repositories.end()) {
        list = json::Value(found->second);
    }
    return success(200, json::Value{{"repositories", std::move(list)}});
}

// Filter, project and status narrow the list together: a task must pass all that were given. So
// "status=DONE" alone finds nothing, because the default filter has already dropped closed tasks;
// it needs "filter=all" beside it.
ScriptedAnswer WorkspaceApi::listTasks(const RecordedRequest& request) const {
    const auto items = wire::parseQuery(request.query);
    if (!items) {
        return failure(400, "The query is not valid.");
    }
    std::string filter = "open";
    std::optional<std::string> projectId;
    std::optional<std::string> status;
    // A repeated name overwrites the earlier value, and unknown names are skipped.
    for (const auto& [name, value] : *items) {
        if (name == "filter") {
            filter = value;
        } else if (name == "projectId") {
            projectId = value;
        } else if (name == "status") {
            status = value;
        }
    }
    // Checked after the loop, so only the last filter given has to be valid.
    if (filter != "open" && filter != "overdue" && filter != "all") {
        return failure(400, "Unknown filter: " + filter + ".");
    }
    const auto now = std::chrono::system_clock::now();
    json::Value list = json::Value::array();
    for (const auto& task : data_.tasks) {
        const auto taskStatus = textOf(task, "status");
        // Applies to "overdue" as well as "open": a finished task is not overdue, however old its
        // date.
        if (filter != "all" && !isOpenStatus(taskStatus)) {
            continue;
        }
        if (filter == "overdue") {
            // A task without a readable due date is never overdue, nor is one due exactly now. The
            // time is taken once before the loop, so all tasks are measured against the same
            // moment.
            const auto due = time::parseISO8601(textOf(task, "dueDate"));
            if (!due || *due >= now) {
                continue;
            }
        }
        if (projectId) {
            // For a task that is not an object, end() stands for "no project", so one test covers
            // both cases.
            const auto project = task.is_object() ? task.find("project") : task.end();
            if (project == task.end() || textOf(*project, "id") != *projectId) {
                continue;
            }
        }
        if (status && taskStatus != *status) {
            continue;
        }
        list.push_back(task);
    }
    return success(200, std::move(list));
}

// All checks run before anything is changed, so a refused task leaves the list and the project's
// count as they were.
ScriptedAnswer WorkspaceApi::createTask(const json::Value& body) {
    if (const auto error = checkFields(body, {{"title", true},
                                              {"description", false},
                                              {"status", true},
                                              {"priority", true},
                                              {"projectId", false},
                                              {"dueDate", false}});
        !error.empty()) {
        return failure(400, error);
    }
    if (body.contains("dueDate") && !time::parseISO8601(body.at("dueDate").get<std::string>())) {
        return failure(400, "Invalid date: " + body.at("dueDate").get<std::string>());
    }
    // Stays null when no project was named, so the member "project" is present in the task either
    // way.
    json::Value projectReference = nullptr;
    // Points into data_.projects until the count is raised below; adding a project in between
    // could move the elements and leave it dangling.
    json::Value* project = nullptr;
    if (body.contains("projectId")) {
        const auto projectId = body.at("projectId").get<std::string>();
        project = findProject(projectId);
        if (!project) {
            return failure(400, "Unknown project: " + projectId + ".");
        }
        // The task holds a copy of id, name and slug, which later changes to the project do not
        // reach.
        projectReference = {{"id", projectId},
                            {"name", textOf(*project, "name")},
                            {"slug", textOf(*project, "slug")}};
    }
    const auto now = nowText();
    json::Value task{{"id", nextId("task")},
                     {"title", body.at("title")},
                     {"status", body.at("status")},
                     {"priority", body.at("priority")},
                     {"project", projectReference},
                     {"createdAt", now},
                     {"updatedAt", now}};
    copyPresent(body, task, {"description", "dueDate"});
    // Seeded projects may lack the count or hold another type there; those are left alone.
    // Otherwise a count of 3 becomes 4. value() gives null for a missing "tasks", which fails the
    // integer test without adding the member.
    if (project && project->contains("_count") && (*project)["_count"].is_object() &&
        (*project)["_count"].value("tasks", json::Value()).is_number_integer()) {
        (*project)["_count"]["tasks"] = (*project)["_count"]["tasks"].get<std::int64_t>() + 1;
    }
    data_.tasks.push_back(task);
    return success(201, std::move(task));
}

ScriptedAnswer WorkspaceApi::createInboxEntry(const json::Value& body) {
    if (const auto error = checkFields(
            body,
            {{"title", false}, {"content", true}, {"sourceType", true}, {"sourceUrl", false}});
        !error.empty()) {
        return failure(400, error);
    }
    // The request's "content" is stored and answered under the name "rawContent".
    json::Value entry{{"id", nextId("inbox")},
                      {"rawContent", body.at("content")},
                      {"sourceType", body.at("sourceType")},
                      {"processingStatus", "NEW"},
                      {"createdAt", nowText()}};
    copyPresent(body, entry, {"title", "sourceUrl"});
    // The newest capture comes first.
    data_.inbox.insert(data_.inbox.begin(), entry);
    return success(201, std::move(entry));
}

// Validates and answers with a new id but adds nothing to data_, so contents() does not show the
// conversation. "content" and "sourceUrl" are checked and not returned.
ScriptedAnswer WorkspaceApi::pasteConversation(const json::Value& body) {
    if (const auto error = checkFields(body, {{"title", true},
                                              {"content", true},
                                              {"provider", true},
                                              {"projectId", false},
                                              {"sourceUrl", false}});
        !error.empty()) {
        return failure(400, error);
    }
    // An unknown project is the client's error in the body, so it gives 400, where
    // listRepositories gives 404 for one in the path.
    if (body.contains("projectId") && !findProject(body.at("projectId").get<std::string>())) {
        return failure(400, "Unknown project: " + body.at("projectId").get<std::string>() + ".");
    }
    json::Value conversation{{"id", nextId("conv")},
                             {"title", body.at("title")},
                             {"provider", body.at("provider")},
                             {"createdAt", nowText()}};
    copyPresent(body, conversation, {"projectId"});
    return success(201, std::move(conversation));
}

// Nothing is fetched from the link and nothing is stored; the answer is built from the request
// alone.
ScriptedAnswer WorkspaceApi::importConversation(const json::Value& body) {
    if (const auto error =
            checkFields(body, {{"url", true}, {"title", false}, {"projectId", false}});
        !error.empty()) {
        return failure(400, error);
    }
    const auto url = body.at("url").get<std::string>();
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        return failure(400, "url must be an http or https link.");
    }
    if (body.contains("projectId") && !findProject(body.at("projectId").get<std::string>())) {
        return failure(400, "Unknown project: " + body.at("projectId").get<std::string>() + ".");
    }
    json::Value conversation{
        {"id", nextId("conv")},
        {"title", body.contains("title") ? body.at("title") : json::Value(url)},
        {"provider", "OTHER"},
        {"createdAt", nowText()}};
    copyPresent(body, conversation, {"projectId"});
    return success(201, std::move(conversation));
}

// Finds the projects whose names occur in the question and lists them as sources. The workspace is
// only read, and the question itself is not kept.
ScriptedAnswer WorkspaceApi::ask(const json::Value& body) {
    // "conversationId" must be there, as a string or as null when none is continued.
    const auto conversation = body.find("conversationId");
    if (conversation == body.end()) {
        return failure(400, "Missing required field: conversationId.");
    }
    if (!conversation->is_null() && !conversation->is_string()) {
        return failure(400, "Field must be a string: conversationId.");
    }
    // checkFields refuses null members, yet null is allowed for this one, so it is checked above
    // and removed from a copy. The iterator points into body, not the copy, and stays valid for
    // the answer.
    auto rest = body;
    rest.erase("conversationId");
    if (const auto error = checkFields(rest, {{"question", true}}); !error.empty()) {
        return failure(400, error);
    }
    auto question = body.at("question").get<std::string>();
    std::transform(question.begin(), question.end(), question.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    json::Value sources = json::Value::array();
    std::string names;
    for (const auto& project : data_.projects) {
        auto name = textOf(project, "name");
        auto lowered = name;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A plain substring test on lowered text: "How is ALPHA going?" matches "Alpha", but
        // "restart" also matches a project named "Art". Empty names are skipped because find would
        // report them at position 0 of any question.
        if (!lowered.empty() && question.find(lowered) != std::string::npos) {
            const auto id = textOf(project, "id");
            sources.push_back({{"key", "project:" + id},
                               {"id", id},
                               {"type", "project"},
                               {"label", name},
                               {"href", "/projects/" + textOf(project, "slug")}});
            // The separator goes before each name but the first, giving "Alpha, Beta".
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    const auto answer = sources.empty()
                            ? std::string("Nothing in the workspace matches that question.")
                            : "These projects match: " + names + ".";
    // A given conversation id is returned as it came, without a lookup; null starts a new one with
    // a fresh id.
    return success(200, json::Value{{"answer", answer},
                                    {"sources", std::move(sources)},
                                    {"conversationId", conversation->is_string()
                                                           ? *conversation
                                                           : json::Value(nextId("conv"))}});
}

} // namespace qm::testing
