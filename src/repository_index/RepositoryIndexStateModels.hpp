#pragma once

// What one index run leaves for the next: the manifest of live paths to content digests, the
// indexed commit, the versions and the upload queue, stored inside a versioned envelope as
// "state-" + id + ".json". RepositoryStateError says why a stored state cannot be used.

#include "platform/json/Json.hpp"
#include "platform/json/StreamWriter.hpp"
#include "platform/time/Time.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

// The only versions a stored state is written with and accepted under.
inline constexpr std::int64_t stateSchemaVersion = 1;
inline constexpr std::string_view stateParserVersion = "quillmere-native-parser/1.0.0";
inline constexpr std::string_view stateProtocolVersion = "1.0";

// One queued upload; nothing creates or sends one, a stored queue is carried forward unchanged.
struct PendingBatch {
    std::string id;
    std::string endpoint;
    std::string checksum;
    // Raw body bytes.
    std::string body;
    std::int64_t attempts = 0;

    bool operator==(const PendingBatch&) const = default;
    static PendingBatch fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
    void writeJson(json::StreamWriter& out) const;
};

struct RepositoryIndexState {
    std::optional<std::string> lastAcceptedRevision;
    std::optional<std::string> lastIndexedCommit;
    std::string parserVersion;
    std::string protocolVersion;
    // Relative path to the 64-digit content digest, live files only.
    std::map<std::string, std::string> files;
    std::vector<PendingBatch> pendingBatches;

    bool operator==(const RepositoryIndexState&) const = default;
    static RepositoryIndexState fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
    // The bytes json::dump(toJson()) gives, written as they are made: a manifest of tens of
    // thousands of paths is never held as a document.
    void writeJson(json::StreamWriter& out) const;
};

struct RepositoryIndexStateEnvelope {
    std::int64_t schemaVersion = 0;
    std::string parserVersion;
    std::string protocolVersion;
    std::string repositoryFingerprint;
    time::LocalDate createdAt;
    RepositoryIndexState payload;

    bool operator==(const RepositoryIndexStateEnvelope&) const = default;
    static RepositoryIndexStateEnvelope fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
    // As toJson, streamed, with this envelope's own fields around the given payload, so a
    // state is saved without being copied into an envelope first.
    void writeJson(json::StreamWriter& out, const RepositoryIndexState& state) const;
};

// Why a stored state cannot be used; what() is the text shown to the user.
class RepositoryStateError : public std::runtime_error {
public:
    enum class Case {
        legacyFormat,
        corrupt,
        versionUnsupported,
        repositoryMismatch,
        parserIncompatible,
        protocolIncompatible,
    };

    explicit RepositoryStateError(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    static std::string_view description(Case errorCase) noexcept;

    bool operator==(const RepositoryStateError& other) const noexcept {
        return case_ == other.case_;
    }

private:
    Case case_;
};

} // namespace qm::index
