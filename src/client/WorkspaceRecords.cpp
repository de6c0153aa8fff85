/*
 * Turns workspace records into JSON and back, and hashes them. Each fromJson fills its struct by
 * position, so the order of the reads must follow the order in which the header declares the
 * members. Each toJson names its keys again, and these must match the names that fromJson reads.
 * The hashValue functions chain the members through a local Hasher, and records nested in other
 * records are hashed by their own hashValue.
 */
#include "client/WorkspaceRecords.hpp"

#include <string_view>

namespace qm::client {

using json::ObjectReader;
using json::ObjectWriter;
using time::Instant;

// description and icon have the same type, as do id and name, so swapping two reads would still
// compile and silently exchange the values.
Area Area::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"), r.required<std::string>("name"),
            r.optional<std::string>("description"), r.optional<std::string>("icon")};
}

json::Value Area::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("description", description)
        .set("icon", icon)
        .take();
}

// An empty object is accepted and gives three absent counts, since none of the keys is required.
ProjectCounts ProjectCounts::fromJson(const ObjectReader& r) {
    return {r.optional<std::int64_t>("tasks"), r.optional<std::int64_t>("blockers"),
            r.optional<std::int64_t>("ideas")};
}

json::Value ProjectCounts::toJson() const {
    return ObjectWriter().set("tasks", tasks).set("blockers", blockers).set("ideas", ideas).take();
}

// The values must stay in declared order. Dropping the last one would still compile and leave
// counts absent, because aggregate initialization fills omitted members with their defaults.
Project Project::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),         r.required<std::string>("name"),
            r.required<std::string>("slug"),       r.optional<std::string>("description"),
            r.optional<std::string>("objective"),  r.required<std::string>("status"),
            r.required<std::string>("health"),     r.required<std::string>("priority"),
            r.required<std::int64_t>("progress"),  r.optional<std::string>("currentFocus"),
            r.optional<std::string>("nextAction"), r.optional<std::string>("blockerSummary"),
            r.optional<Instant>("lastActivityAt"), r.optional<Instant>("targetDate"),
            r.optional<std::string>("summary"),    r.optional<Area>("area"),
            r.optional<ProjectCounts>("_count")};
}

// The counts member is written under "_count", the key that fromJson reads, so a written project
// can be read back.
json::Value Project::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("slug", slug)
        .set("description", description)
        .set("objective", objective)
        .set("status", status)
        .set("health", health)
        .set("priority", priority)
        .set("progress", progress)
        .set("currentFocus", currentFocus)
        .set("nextAction", nextAction)
        .set("blockerSummary", blockerSummary)
        .set("lastActivityAt", lastActivityAt)
        .set("targetDate", targetDate)
        .set("summary", summary)
        .set("area", area)
        .set("_count", counts)
        .take();
}

ProjectReference ProjectReference::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"), r.required<std::string>("name"),
            r.required<std::string>("slug")};
}

json::Value ProjectReference::toJson() const {
    return ObjectWriter().set("id", id).set("name", name).set("slug", slug).take();
}

// dueDate and completedAt sit side by side with the same type, as do createdAt and updatedAt, so
// only their position here tells them apart.
TaskItem TaskItem::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),          r.required<std::string>("title"),
            r.optional<std::string>("description"), r.required<std::string>("status"),
            r.required<std::string>("priority"),    r.optional<Instant>("dueDate"),
            r.optional<Instant>("completedAt"),     r.optional<ProjectReference>("project"),
            r.optional<Instant>("createdAt"),       r.optional<Instant>("updatedAt")};
}

json::Value TaskItem::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("title", title)
        .set("description", description)
        .set("status", status)
        .set("priority", priority)
        .set("dueDate", dueDate)
        .set("completedAt", completedAt)
        .set("project", project)
        .set("createdAt", createdAt)
        .set("updatedAt", updatedAt)
        .take();
}

// An entry without a title is accepted, while one without rawContent, sourceType or
// processingStatus is refused.
InboxEntry InboxEntry::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),         r.optional<std::string>("title"),
            r.required<std::string>("rawContent"), r.required<std::string>("sourceType"),
            r.optional<std::string>("sourceUrl"),  r.required<std::string>("processingStatus"),
            r.optional<Instant>("createdAt"),      r.optional<Instant>("processedAt")};
}

json::Value InboxEntry::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("title", title)
        .set("rawContent", rawContent)
        .set("sourceType", sourceType)
        .set("sourceUrl", sourceUrl)
        .set("processingStatus", processingStatus)
        .set("createdAt", createdAt)
        .set("processedAt", processedAt)
        .take();
}

PastedConversation PastedConversation::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"), r.required<std::string>("title"),
            r.required<std::string>("provider"), r.optional<std::string>("projectId"),
            r.optional<Instant>("createdAt")};
}

json::Value PastedConversation::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("title", title)
        .set("provider", provider)
        .set("projectId", projectId)
        .set("createdAt", createdAt)
        .take();
}

// isPrimary has a default in the struct, but the key is required here, so a missing flag fails the
// read instead of becoming false.
BackendProjectRepository BackendProjectRepository::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),
            r.required<std::string>("name"),
            r.required<std::string>("provider"),
            r.required<std::string>("remoteUrl"),
            r.optional<std::string>("defaultBranch"),
            r.required<bool>("isPrimary")};
}

json::Value BackendProjectRepository::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("name", name)
        .set("provider", provider)
        .set("remoteUrl", remoteUrl)
        .set("defaultBranch", defaultBranch)
        .set("isPrimary", isPrimary)
        .take();
}

// Only id is required. key is read first because it is declared first.
AskSource AskSource::fromJson(const ObjectReader& r) {
    return {r.optional<std::string>("key"), r.required<std::string>("id"),
            r.optional<std::string>("type"), r.optional<std::string>("label"),
            r.optional<std::string>("href")};
}

json::Value AskSource::toJson() const {
    return ObjectWriter()
        .set("key", key)
        .set("id", id)
        .set("type", type)
        .set("label", label)
        .set("href", href)
        .take();
}

// A missing list stays absent and an empty one is present with no elements; the two compare
// unequal.
AskResult AskResult::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("answer"), r.optional<std::vector<AskSource>>("sources"),
            r.optional<std::string>("conversationId")};
}

json::Value AskResult::toJson() const {
    return ObjectWriter()
        .set("answer", answer)
        .set("sources", sources)
        .set("conversationId", conversationId)
        .take();
}

LoginResult LoginResult::fromJson(const ObjectReader& r) {
    return {r.required<bool>("mustChangePassword")};
}

json::Value LoginResult::toJson() const {
    return ObjectWriter().set("mustChangePassword", mustChangePassword).take();
}

// A false app or database flag is still a successful read; judging the values is left to the
// caller.
HealthStatus HealthStatus::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("status"), r.required<bool>("app"),
            r.required<bool>("database")};
}

json::Value HealthStatus::toJson() const {
    return ObjectWriter().set("status", status).set("app", app).set("database", database).take();
}

namespace {

// Feeds members one by one into a running seed.
class Hasher {
public:
    // Mixes the old seed, shifted both ways, into each step, so the order of the calls matters.
    // Even a zero changes the seed: starting from 0, add(0) leaves the constant itself. The
    // arithmetic is unsigned and wraps by design.
    Hasher& add(std::size_t hash) noexcept {
        seed_ ^= hash + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
        return *this;
    }
    Hasher& add(const std::string& text) noexcept {
        return add(std::hash<std::string_view>{}(text));
    }
    // The size_t result selects the mixing overload above; passing the number on unhashed would
    // call this function again.
    Hasher& add(std::int64_t number) noexcept { return add(std::hash<std::int64_t>{}(number)); }
    // The explicit size_t is needed: a plain unsigned int would convert equally well to size_t,
    // int64_t or bool, and the call would be ambiguous.
    Hasher& add(bool flag) noexcept { return add(std::size_t{flag ? 1U : 0U}); }
    // Hashes the tick count. Both sides of a comparison have the same clock and unit, so equal
    // instants have equal counts.
    Hasher& add(Instant instant) noexcept {
        return add(std::hash<Instant::rep>{}(instant.time_since_epoch().count()));
    }
    // Accepts only types that have a hashValue, which keeps this template out of the way of the
    // optional and vector overloads. Nested records such as a project's area arrive here.
    template <class Record>
    requires requires(const Record& r) { hashValue(r); }
    Hasher& add(const Record& record) noexcept { return add(hashValue(record)); }
    // The marker keeps neighbouring members apart: without it, an absent title followed by
    // description "x" would feed the same values as title "x" followed by an absent description.
    // It also separates an absent count, which feeds 0, from a count of zero, which feeds 1 and
    // then the hash of 0.
    template <class T>
    Hasher& add(const std::optional<T>& member) noexcept {
        add(member.has_value());
        if (member) {
            add(*member);
        }
        return *this;
    }
    // The length goes first so that elements cannot be confused with the members that follow the
    // list. Inside an optional, an empty list feeds 1 and then 0, while an absent one feeds only
    // 0.
    template <class T>
    Hasher& add(const std::vector<T>& list) noexcept {
        add(list.size());
        for (const auto& element : list) {
            add(element);
        }
        return *this;
    }

    std::size_t value() const noexcept { return seed_; }

private:
    // Starts at the same value every time, so equal records give equal results within one run.
    // std::hash promises no more than that, so the values must not be stored or sent elsewhere.
    std::size_t seed_ = 0;
};

} // namespace

std::size_t hashValue(const Area& v) noexcept {
    return Hasher().add(v.id).add(v.name).add(v.description).add(v.icon).value();
}

std::size_t hashValue(const ProjectCounts& v) noexcept {
    return Hasher().add(v.tasks).add(v.blockers).add(v.ideas).value();
}

// A new member is picked up by the defaulted == but must be added here by hand. Forgetting it
// keeps the hash valid, yet makes projects that differ only in that member collide.
std::size_t hashValue(const Project& v) noexcept {
    return Hasher()
        .add(v.id)
        .add(v.name)
        .add(v.slug)
        .add(v.description)
        .add(v.objective)
        .add(v.status)
        .add(v.health)
        .add(v.priority)
        .add(v.progress)
        .add(v.currentFocus)
        .add(v.nextAction)
        .add(v.blockerSummary)
        .add(v.lastActivityAt)
        .add(v.targetDate)
        .add(v.summary)
        .add(v.area)
        .add(v.counts)
        .value();
}

std::size_t hashValue(const ProjectReference& v) noexcept {
    return Hasher().add(v.id).add(v.name).add(v.slug).value();
}

// The project reference enters as one number from its own hashValue, after its presence marker.
std::size_t hashValue(const TaskItem& v) noexcept {
    return Hasher()
        .add(v.id)
        .add(v.title)
        .add(v.description)
        .add(v.status)
        .add(v.priority)
        .add(v.dueDate)
        .add(v.completedAt)
        .add(v.project)
        .add(v.createdAt)
        .add(v.updatedAt)
        .value();
}

std::size_t hashValue(const InboxEntry& v) noexcept {
    return Hasher()
        .add(v.id)
        .add(v.title)
        .add(v.rawContent)
        .add(v.sourceType)
        .add(v.sourceUrl)
        .add(v.processingStatus)
        .add(v.createdAt)
        .add(v.processedAt)
        .value();
}

std::size_t hashValue(const PastedConversation& v) noexcept {
    return Hasher()
        .add(v.id)
        .add(v.title)
        .add(v.provider)
        .add(v.projectId)
        .add(v.createdAt)
        .value();
}

// isPrimary takes the bool overload and adds 0 or 1.
std::size_t hashValue(const BackendProjectRepository& v) noexcept {
    return Hasher()
        .add(v.id)
        .add(v.name)
        .add(v.provider)
        .add(v.remoteUrl)
        .add(v.defaultBranch)
        .add(v.isPrimary)
        .value();
}

// key is hashed along with id because == compares both: two sources with the same id but different
// keys are separate entries in a hashed container.
std::size_t hashValue(const AskSource& v) noexcept {
    return Hasher().add(v.key).add(v.id).add(v.type).add(v.label).add(v.href).value();
}

// With one source, the chain takes the answer's hash, 1 for the present list, 1 for its length,
// the source's hash, and then the conversationId's marker and value.
std::size_t hashValue(const AskResult& v) noexcept {
    return Hasher().add(v.answer).add(v.sources).add(v.conversationId).value();
}

} // namespace qm::client
