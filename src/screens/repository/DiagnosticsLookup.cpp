/*
 * Groups one snapshot's records by file id and formats the text rows shown for them. The
 * constructor does all the counting and grouping; afterwards each query is a single hash lookup
 * through find. Results are positions, not records, so the caller needs the same snapshot to turn
 * them into symbols, edges or errors, which the row functions at the end then format. Those
 * functions are independent of the lookup and keep no state.
 */
#include "screens/repository/DiagnosticsLookup.hpp"

#include <charconv>

namespace qm::screens {

namespace {

// Lets the accessors return a reference even for an id without records.
const std::vector<std::uint32_t> none;

// Positions are stored in 32 bits, so they are exact for lists of up to 2^32 entries.
std::uint32_t position(std::size_t value) {
    return static_cast<std::uint32_t>(value);
}

// UTF-8 lead bytes start characters; continuation bytes are 10xxxxxx.
std::string firstCharacters(const std::string& text, std::size_t count) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte & 0xC0U) != 0x80U) {
            // The cut waits for the lead byte after the last wanted character, so no character is
            // split. For "aéb" and a count of 2, "b" at byte 3 triggers it and the 3 bytes of "aé"
            // are returned.
            if (characters == count) {
                return text.substr(0, at);
            }
            ++characters;
        }
    }
    return text;
}

} // namespace

DiagnosticsLookup::DiagnosticsLookup(const index::RepositoryIndexSnapshot& snapshot) {
    using index::RepositoryFileStatus;
    counts_.files = static_cast<std::int64_t>(snapshot.files.size());
    counts_.symbols = static_cast<std::int64_t>(snapshot.symbols.size());
    counts_.edges = static_cast<std::int64_t>(snapshot.edges.size());
    counts_.errors = static_cast<std::int64_t>(snapshot.errors.size());
    counts_.exclusions = static_cast<std::int64_t>(snapshot.excluded.size());
    byFile_.reserve(snapshot.files.size());
    for (std::size_t at = 0; at < snapshot.files.size(); ++at) {
        const auto& file = snapshot.files[at];
        // Changed and added files share one count. A status other than these and present adds to
        // neither, so changed plus reused can be less than files.
        if (file.status == RepositoryFileStatus::changed ||
            file.status == RepositoryFileStatus::added) {
            ++counts_.changed;
        } else if (file.status == RepositoryFileStatus::present) {
            ++counts_.reused;
        }
        auto& records = byFile_[file.id];
        // When an id occurs twice, say at positions 0 and 4, the first one stays.
        if (records.firstFile < 0) {
            records.firstFile = static_cast<std::int64_t>(at);
        }
    }
    // Records naming a file the snapshot does not hold are kept too, so none is lost.
    for (std::size_t at = 0; at < snapshot.symbols.size(); ++at) {
        // An id first met here gets an entry whose firstFile stays -1, so fileNamed reports no
        // file while symbolsOf still lists the symbols.
        byFile_[snapshot.symbols[at].fileLocalID].symbols.push_back(position(at));
    }
    for (std::size_t at = 0; at < snapshot.edges.size(); ++at) {
        // An edge is filed under its source only; it does not appear under the file it points to.
        byFile_[snapshot.edges[at].sourceFileID].edges.push_back(position(at));
    }
    for (std::size_t at = 0; at < snapshot.errors.size(); ++at) {
        byFile_[snapshot.errors[at].fileLocalID].errors.push_back(position(at));
    }
}

// The map is filled only in the constructor, so the pointer, and the references the accessors take
// from it, stay good while the lookup lives.
const DiagnosticsLookup::FileRecords* DiagnosticsLookup::find(std::string_view fileID) const {
    const auto found = byFile_.find(fileID);
    return found == byFile_.end() ? nullptr : &found->second;
}

const std::vector<std::uint32_t>& DiagnosticsLookup::symbolsOf(std::string_view fileID) const {
    const auto* records = find(fileID);
    return records ? records->symbols : none;
}

const std::vector<std::uint32_t>& DiagnosticsLookup::edgesFrom(std::string_view fileID) const {
    const auto* records = find(fileID);
    return records ? records->edges : none;
}

const std::vector<std::uint32_t>& DiagnosticsLookup::errorsOf(std::string_view fileID) const {
    const auto* records = find(fileID);
    return records ? records->errors : none;
}

std::int64_t DiagnosticsLookup::fileNamed(std::string_view fileID) const {
    const auto* records = find(fileID);
    return records ? records->firstFile : -1;
}

std::string revisionText(const index::GitIdentity& git) {
    return git.headCommit ? firstCharacters(*git.headCommit, 12) : std::string("—");
}

std::string symbolRow(const index::RepositorySymbol& symbol) {
    return std::string(json::rawValue(symbol.kind)) + " · " + symbol.name;
}

std::string dependencyRow(const index::RepositoryEdge& edge) {
    // A resolved id wins over the unresolved text, and the fixed word appears only when both are
    // absent. The view borrows from the edge and is copied into the returned string.
    const std::string_view target = edge.targetLocalID      ? edge.targetLocalID->view()
                                    : edge.unresolvedTarget ? *edge.unresolvedTarget
                                                            : std::string_view("unresolved");
    return std::string(json::rawValue(edge.kind)) + " → " + std::string(target);
}

std::string warningRow(const index::RepositoryParseError& error) {
    return error.category + ": " + error.message;
}

std::string latestRunText(index::RepositoryFileStatus status) {
    return status == index::RepositoryFileStatus::present ? "Reused" : "Parsed";
}

std::string stageRow(const std::string& stage, double seconds) {
    // Two decimals with a point, whatever the user's locale.
    char formatted[64];
    const auto written = std::to_chars(formatted, formatted + sizeof formatted, seconds,
                                       std::chars_format::fixed, 2);
    // to_chars writes no terminating zero, so the end comes from written.ptr; 0.5 seconds gives
    // "0.50s".
    return stage + ": " + std::string(formatted, written.ptr) + "s";
}

} // namespace qm::screens
