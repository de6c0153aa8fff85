// The index engine's files: the first byte chooses which record, the rest is the file. Each
// must decode strictly and round-trip (see RoundTrip.hpp). The diagnostics snapshot is also read
// by the fast reader and written by the streamed writer, which must agree with the document
// codec: the fast reader accepts only what it accepts, with the same records; the file's reader
// ends as it ends, error text included; the streamed bytes are its bytes.

#include "fuzz/RoundTrip.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using qm::index::RepositoryIndexSnapshot;

std::string streamed(const RepositoryIndexSnapshot& snapshot) {
    std::string bytes;
    qm::json::StreamWriter out([&](std::string_view piece) { bytes.append(piece); }, 512);
    snapshot.writeJson(out);
    out.flush();
    return bytes;
}

void requireFastCodecAgrees(std::string_view text) {
    using qm::fuzz::require;
    std::optional<std::string> reference;
    std::string refusal;
    try {
        reference = qm::json::dump(qm::json::decodeText<RepositoryIndexSnapshot>(text).toJson());
    } catch (const qm::json::DecodeError& error) {
        refusal = error.what();
    }
    if (reference) {
        require(streamed(qm::json::decodeText<RepositoryIndexSnapshot>(text)) == *reference,
                "the streamed writer's bytes differ from the document writer's");
    }
    try {
        const auto fast = RepositoryIndexSnapshot::fromJsonTextFast(text);
        require(reference.has_value(), "the fast reader accepts what the document reader refuses");
        require(qm::json::dump(fast.toJson()) == *reference,
                "the fast reader reads other records than the document reader");
    } catch (const qm::json::DecodeError&) {
        // The reference decides these; checked below.
    }
    try {
        const auto read = RepositoryIndexSnapshot::fromJsonText(text);
        require(reference && qm::json::dump(read.toJson()) == *reference,
                "the file's reader reads what the document reader does not");
    } catch (const qm::json::DecodeError& error) {
        require(!reference && refusal == error.what(),
                "the file's reader refuses otherwise than the document reader");
    }
}

} // namespace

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
        requireFastCodecAgrees(text);
        break;
    default:
        fuzz::requireRoundTrip<RepositoryAuthorization>(text);
        break;
    }
    return 0;
}
