// Every answer the workspace client reads: the first byte chooses which, the rest is the body.
// Envelopes and records must decode strictly and round-trip (see RoundTrip.hpp).

#include "client/APIEnvelope.hpp"
#include "client/WorkspaceRecords.hpp"
#include "fuzz/RoundTrip.hpp"

#include <cstdint>
#include <vector>

namespace {

using namespace qm;
using namespace qm::client;

// The data of the project repositories answer, as the client reads it.
struct RepositoriesData {
    std::vector<BackendProjectRepository> repositories;

    bool operator==(const RepositoriesData&) const = default;

    static RepositoriesData fromJson(const json::ObjectReader& r) {
        return {r.required<std::vector<BackendProjectRepository>>("repositories")};
    }
    json::Value toJson() const {
        return json::ObjectWriter().set("repositories", repositories).take();
    }
};

// Envelopes have no writer of their own: the client only reads them.
template <class T>
json::Value encodeEnvelope(const APIEnvelope<T>& envelope) {
    return json::ObjectWriter()
        .set("ok", envelope.ok)
        .set("data", envelope.data)
        .set("error", envelope.error)
        .take();
}

template <class T>
void envelope(std::string_view body) {
    fuzz::requireRoundTrip<APIEnvelope<T>>(body, encodeEnvelope<T>);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto body = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 12) {
    case 0:
        envelope<std::vector<Project>>(body);
        break;
    case 1:
        envelope<Project>(body);
        break;
    case 2:
        envelope<std::vector<TaskItem>>(body);
        break;
    case 3:
        envelope<TaskItem>(body);
        break;
    case 4:
        envelope<std::vector<InboxEntry>>(body);
        break;
    case 5:
        envelope<InboxEntry>(body);
        break;
    case 6:
        envelope<PastedConversation>(body);
        break;
    case 7:
        envelope<RepositoriesData>(body);
        break;
    case 8:
        envelope<AskResult>(body);
        break;
    case 9:
        envelope<LoginResult>(body);
        break;
    case 10:
        // An error answer: its data is never read, whatever it holds.
        envelope<EmptyResponse>(body);
        break;
    default:
        fuzz::requireRoundTrip<HealthStatus>(body);
        break;
    }
    return 0;
}
