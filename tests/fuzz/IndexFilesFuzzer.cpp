// The index engine's files: the first byte chooses which record, the rest is the file. Each
// must decode strictly and round-trip (see RoundTrip.hpp).

#include "fuzz/RoundTrip.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    using namespace qm::index;
    if (size == 0) {
        return 0;
    }
    const auto text = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 6) {
    case 0:
        fuzz::requireRoundTrip<std::vector<LocalRepositoryConnection>>(text);
        break;
    case 1:
        fuzz::requireRoundTrip<LocalRepositoryConnection>(text);
        break;
    case 2:
        fuzz::requireRoundTrip<LastSuccessfulIndexSummary>(text);
        break;
    case 3:
        fuzz::requireRoundTrip<RepositoryIndexStateEnvelope>(text);
        break;
    case 4:
        fuzz::requireRoundTrip<RepositoryIndexSnapshot>(text);
        break;
    default:
        fuzz::requireRoundTrip<RepositoryAuthorization>(text);
        break;
    }
    return 0;
}
