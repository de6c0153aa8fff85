// The snapshot's streamed writer and fast reader. Members are written in byte order of their
// keys, the order the reference writer's sorted objects give, so the bytes are the same.

#include "platform/json/FastReader.hpp"
#include "repository_index/OrderedParallelMap.hpp"
#include "repository_index/RepositoryIndexModels.hpp"

#include <exception>
#include <span>

namespace qm::index {
namespace {

using json::StreamWriter;
using json::fast::Element;
namespace fast = json::fast;

// Turns positions in a names array into the mask the readers below hand to readMembers, where bit
// n stands for names[n]. bits({3, 4}) gives 8 + 16 = 24. Positions must lie between 0 and 63, and
// moving a name within its array means changing the numbers given here as well.
constexpr std::uint64_t bits(std::initializer_list<int> indexes) {
    std::uint64_t mask = 0;
    for (const int index : indexes) {
        // The one is widened to 64 bits before the shift; a plain int could not be shifted to the
        // positions from 32 up.
        mask |= std::uint64_t{1} << index;
    }
    return mask;
}

// The calls run in the order they are chained, and that order is the order of the keys in the
// output, so a new key has to be put in at its sorted place by hand. The keys are spelled again in
// readRepositoryFile, and both lists must agree for a snapshot to be read back.
void write(StreamWriter& out, const RepositoryFile& file) {
    out.beginObject()
        .member("contentHash", file.contentHash)
        .member("fileSize", file.fileSize)
        .member("generated", file.generated)
        .member("id", file.id)
        .member("language", file.language)
        .member("lineCount", file.lineCount)
        .member("migration", file.migration)
        .member("parserResult", file.parserResult)
        .member("relativePath", file.relativePath)
        .member("status", file.status)
        .member("test", file.test)
        .endObject();
}

// The sorted place is found byte by byte: "parentSymbolID" precedes "parserConfidence" because 'e'
// is below 's' at the fourth letter that differs from none before it, and "endColumn" precedes
// "endLine" because 'C' is below 'L'. The qualified name comes from an accessor, not a field;
// readSymbol gives it back through setQualifiedName.
void write(StreamWriter& out, const RepositorySymbol& symbol) {
    out.beginObject()
        .member("endColumn", symbol.endColumn)
        .member("endLine", symbol.endLine)
        .member("exported", symbol.exported)
        .member("fileLocalID", symbol.fileLocalID)
        .member("id", symbol.id)
        .member("kind", symbol.kind)
        .member("name", symbol.name)
        .member("parentSymbolID", symbol.parentSymbolID)
        .member("parserConfidence", symbol.parserConfidence)
        .member("qualifiedName", symbol.qualifiedName())
        .member("safeSignature", symbol.safeSignature)
        .member("signatureHash", symbol.signatureHash)
        .member("startColumn", symbol.startColumn)
        .member("startLine", symbol.startLine)
        .endObject();
}

// The three "source" keys are sorted by what follows the shared prefix: 'F' is below 'L', and "Li"
// is below "Lo", which gives sourceFileID, sourceLine, sourceLocalID.
void write(StreamWriter& out, const RepositoryEdge& edge) {
    out.beginObject()
        .member("confidence", edge.confidence)
        .member("id", edge.id)
        .member("kind", edge.kind)
        .member("resolutionStatus", edge.resolutionStatus)
        .member("sourceFileID", edge.sourceFileID)
        .member("sourceLine", edge.sourceLine)
        .member("sourceLocalID", edge.sourceLocalID)
        .member("targetLocalID", edge.targetLocalID)
        .member("unresolvedTarget", edge.unresolvedTarget)
        .endObject();
}

// Keys pair with the names in readParseError, which lists them in another order; only the order
// here decides the bytes.
void write(StreamWriter& out, const RepositoryParseError& error) {
    out.beginObject()
        .member("category", error.category)
        .member("column", error.column)
        .member("fileLocalID", error.fileLocalID)
        .member("line", error.line)
        .member("message", error.message)
        .member("parserVersion", error.parserVersion)
        .member("retryable", error.retryable)
        .member("stage", error.stage)
        .endObject();
}

// Here too the order is that of the keys: readExclusion has relativePath first, the output has
// category first.
void write(StreamWriter& out, const RepositoryExclusion& exclusion) {
    out.beginObject()
        .member("category", exclusion.category)
        .member("relativePath", exclusion.relativePath)
        .endObject();
}

// The snapshot holds one git identity, so this overload is called straight from
// RepositoryIndexSnapshot::writeJson, not through writeList, and needs no prefetchStrings partner.
void write(StreamWriter& out, const GitIdentity& git) {
    out.beginObject()
        .member("branch", git.branch)
        .member("changeSummary", git.changeSummary)
        .member("detached", git.detached)
        .member("dirty", git.dirty)
        .member("fingerprint", git.fingerprint)
        .member("headCommit", git.headCommit)
        .member("remoteURL", git.remoteURL)
        .endObject();
}

// The scanner builds a snapshot's strings on many threads, so they lie scattered over the
// heap and writing them waits on memory more than it computes. Their bytes are asked for a few
// records ahead.
void prefetch(std::string_view text) {
    // A prefetch is only a hint and does not fault on a bad address, so an empty view with a null
    // pointer does no harm. It asks for the cache line at the start of the text; the rest of a
    // long string is not requested here.
    __builtin_prefetch(text.data());
}
// Skips an empty optional, which has no text to point at, and passes a filled one to the overload
// for views. Text therefore has to convert to std::string_view.
template <class Text>
void prefetch(const std::optional<Text>& text) {
    if (text) {
        prefetch(*text);
    }
}
// Reading the string pointers also loads the record itself, so the call warms both the record and
// the text it points to. Only some of the strings are requested; a field left out is still written
// correctly, just without the early load.
void prefetchStrings(const RepositoryFile& file) {
    prefetch(file.id);
    prefetch(file.relativePath);
    prefetch(file.contentHash);
}
// The qualified name is not requested, since it is reached through an accessor and not as a field.
// Adding or dropping a line here changes speed, never the output.
void prefetchStrings(const RepositorySymbol& symbol) {
    prefetch(symbol.id);
    prefetch(symbol.fileLocalID);
    prefetch(symbol.name);
    prefetch(symbol.signatureHash);
    prefetch(symbol.parentSymbolID);
    prefetch(symbol.safeSignature);
}
// Covers the two ends of the edge, its own id, the unresolved target and the source file, leaving
// out resolutionStatus.
void prefetchStrings(const RepositoryEdge& edge) {
    prefetch(edge.id);
    prefetch(edge.sourceLocalID);
    prefetch(edge.targetLocalID);
    prefetch(edge.unresolvedTarget);
    prefetch(edge.sourceFileID);
}
void prefetchStrings(const RepositoryParseError& error) {
    prefetch(error.fileLocalID);
    prefetch(error.message);
}
void prefetchStrings(const RepositoryExclusion& exclusion) {
    prefetch(exclusion.relativePath);
}

// Lists longer than this are encoded in pieces of this many records on helper threads, a few
// pieces ahead of the writer (memory waits hide behind each other), and written in order.
constexpr std::size_t recordsPerPiece = 2048;
// Number of helper threads given to OrderedParallelMap for one list. The lists of a snapshot are
// written one after another, so these threads serve a single list at a time.
constexpr unsigned pieceThreads = 4;
// Two pieces for each thread: 2 * 4 = 8 pieces, or up to 8 * 2048 = 16384 records. A larger lead
// lets more encoded text wait in memory for the writer.
constexpr std::size_t piecesAhead = 2 * pieceThreads;

// Writes the records as bare elements, with no brackets, so it serves both a whole list and one
// piece of it. The overloads of write and prefetchStrings must be declared above this template:
// they sit in an unnamed namespace, where lookup by argument type at instantiation would not find
// later ones.
template <class T>
void writeRecords(StreamWriter& out, std::span<const T> records) {
    // How many records lie between the one being written and the one being requested. The first
    // eight records of a span are written without an early request.
    constexpr std::size_t ahead = 8;
    for (std::size_t index = 0; index < records.size(); ++index) {
        // The sum is compared, not records.size() - ahead, which would wrap around to a huge
        // number for spans shorter than eight. With 10 records, index 0 requests record 8, index 1
        // requests record 9, and from index 2 on nothing is requested.
        if (index + ahead < records.size()) {
            prefetchStrings(records[index + ahead]);
        }
        write(out, records[index]);
    }
}

// One piece's bytes, or why it could not be encoded (thrown again by the writer).
struct EncodedPiece {
    // Filled through the piece writer's sink. When failure is set this may hold only the beginning
    // of the piece, so failure has to be looked at first.
    std::string bytes;
    // Null when the piece was encoded completely.
    std::exception_ptr failure;
};

// Writes the key and the whole array, either directly or from pieces encoded in parallel. T needs
// a write and a prefetchStrings overload. The list must not change during the call, because the
// helper threads read it through a span without a lock.
template <class T>
void writeList(StreamWriter& out, std::string_view name, const std::vector<T>& list) {
    out.key(name).beginArray();
    const std::span<const T> records(list);
    // A list of exactly 2048 records is still written on this thread, while 2049 records make two
    // pieces. An empty list also ends here as an empty array, so the code below has at least two
    // pieces.
    if (records.size() <= recordsPerPiece) {
        writeRecords(out, records);
        out.endArray();
        return;
    }
    // Division rounded up, so a partly filled last piece is counted: 5000 records give (5000 +
    // 2047) / 2048 = 3 pieces.
    const std::size_t pieces = (records.size() + recordsPerPiece - 1) / recordsPerPiece;
    // The function runs on helper threads. It reads the shared records and writes only to its own
    // result, so pieces do not need to wait for each other. It captures locals by reference, and
    // the map is declared after them, so it is destroyed before they are.
    OrderedParallelMap<EncodedPiece> encoded(
        pieces, pieceThreads,
        [&](std::size_t piece) {
            EncodedPiece result;
            try {
                // The sink appends to result.bytes by reference. The writer lives only inside the
                // try block, so it is gone before result is returned.
                StreamWriter pieceOut([&](std::string_view bytes) { result.bytes.append(bytes); },
                                      64 << 10);
                // For 5000 records, piece 0 and piece 1 take 2048 each, and piece 2 starts at 4096
                // and takes min(2048, 904) = 904. The subtraction cannot wrap, since each piece
                // number below the rounded-up count starts inside the list.
                writeRecords(pieceOut,
                             records.subspan(piece * recordsPerPiece,
                                             std::min(recordsPerPiece,
                                                      records.size() - piece * recordsPerPiece)));
                // Moves what the writer still buffers into result.bytes, which would otherwise be
                // returned without its tail. It stays inside the try block so that a failure here
                // is recorded too.
                pieceOut.flush();
            } catch (...) {
                // Keeps the exception of whatever type as a value, so it can cross from the helper
                // thread to the thread that called writeList.
                result.failure = std::current_exception();
            }
            return result;
        },
        piecesAhead);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        // Pieces are taken by rising number, so the order of the output does not depend on which
        // thread finishes first.
        const auto result = encoded.take(piece);
        // A failure surfaces only when its piece is due, after the earlier pieces have gone to
        // out. The caller must then treat the output as incomplete.
        if (result.failure) {
            std::rethrow_exception(result.failure);
        }
        // The bytes are finished JSON elements, so they go in as they are; written as a string
        // value they would be quoted and escaped.
        out.encodedElements(result.bytes);
    }
    out.endArray();
}

// The position of a name in the array is also its case number and its bit in the mask, so the
// three have to be changed together. The order is independent of the sorted order in which write
// puts the keys out. bits({10}) is 1024 and marks lineCount.
RepositoryFile readRepositoryFile(Element value) {
    static constexpr std::array<std::string_view, 11> names{
        "id",   "relativePath", "language", "contentHash",  "fileSize", "generated",
        "test", "migration",    "status",   "parserResult", "lineCount"};
    RepositoryFile file;
    fast::readMembers(value, "files", names, bits({10}), [&](std::size_t index, Element member) {
        const auto name = names[index];
        switch (index) {
        case 0:
            file.id = fast::readString(member, name);
            break;
        case 1:
            file.relativePath = fast::readString(member, name);
            break;
        case 2:
            file.language = fast::readString(member, name);
            break;
        case 3:
            file.contentHash = fast::readString(member, name);
            break;
        case 4:
            file.fileSize = fast::readInt64(member, name);
            break;
        case 5:
            file.generated = fast::readBool(member, name);
            break;
        case 6:
            file.test = fast::readBool(member, name);
            break;
        case 7:
            file.migration = fast::readBool(member, name);
            break;
        case 8:
            file.status = fast::readEnum<RepositoryFileStatus>(member, name);
            break;
        case 9:
            file.parserResult = fast::readString(member, name);
            break;
        // Position 10, lineCount. A name added at the end of the array needs its own case, or its
        // value would be stored as the line count.
        default:
            file.lineCount = fast::readInt64(member, name);
            break;
        }
    });
    return file;
}

// bits({7, 8, 11, 13}) is 128 + 256 + 2048 + 8192 = 10624 and marks startColumn, endColumn,
// parentSymbolID and safeSignature. The qualified name is held back until the other members have
// been read, because the symbol takes it through a setter.
RepositorySymbol readSymbol(Element value) {
    static constexpr std::array<std::string_view, 14> names{"id",
                                                            "fileLocalID",
                                                            "kind",
                                                            "name",
                                                            "qualifiedName",
                                                            "startLine",
                                                            "endLine",
                                                            "startColumn",
                                                            "endColumn",
                                                            "exported",
                                                            "signatureHash",
                                                            "parentSymbolID",
                                                            "parserConfidence",
                                                            "safeSignature"};
    RepositorySymbol symbol;
    // Set once the name is known, whatever the members' order.
    std::string_view qualifiedName;
    fast::readMembers(value, "symbols", names, bits({7, 8, 11, 13}),
                      [&](std::size_t index, Element member) {
                          const auto name = names[index];
                          switch (index) {
                          case 0:
                              symbol.id = fast::readString(member, name);
                              break;
                          case 1:
                              symbol.fileLocalID = fast::readString(member, name);
                              break;
                          case 2:
                              symbol.kind = fast::readEnum<RepositorySymbolKind>(member, name);
                              break;
                          case 3:
                              symbol.name = fast::readString(member, name);
                              break;
                          case 4:
                              // Only a view is kept, which saves a string for each symbol. It is
                              // used before this function returns and must not be stored any
                              // longer than that.
                              qualifiedName = fast::readStringView(member, name);
                              break;
                          case 5:
                              symbol.startLine = fast::readInt64(member, name);
                              break;
                          case 6:
                              symbol.endLine = fast::readInt64(member, name);
                              break;
                          case 7:
                              symbol.startColumn = fast::readInt64(member, name);
                              break;
                          case 8:
                              symbol.endColumn = fast::readInt64(member, name);
                              break;
                          case 9:
                              symbol.exported = fast::readBool(member, name);
                              break;
                          case 10:
                              symbol.signatureHash = fast::readString(member, name);
                              break;
                          case 11:
                              symbol.parentSymbolID = fast::readString(member, name);
                              break;
                          case 12:
                              symbol.parserConfidence = fast::readDouble(member, name);
                              break;
                          // Position 13, safeSignature.
                          default:
                              symbol.safeSignature = fast::readString(member, name);
                              break;
                          }
                      });
    // Text made by write has "name" before "qualifiedName", but waiting until here means a text
    // with another order is read the same way.
    symbol.setQualifiedName(qualifiedName);
    return symbol;
}

// bits({3, 4}) marks targetLocalID and unresolvedTarget, the two members that describe where the
// edge leads. The default case is position 8, resolutionStatus.
RepositoryEdge readEdge(Element value) {
    static constexpr std::array<std::string_view, 9> names{
        "id",           "kind",       "sourceLocalID", "targetLocalID",   "unresolvedTarget",
        "sourceFileID", "sourceLine", "confidence",    "resolutionStatus"};
    RepositoryEdge edge;
    fast::readMembers(value, "edges", names, bits({3, 4}), [&](std::size_t index, Element member) {
        const auto name = names[index];
        switch (index) {
        case 0:
            edge.id = fast::readString(member, name);
            break;
        case 1:
            edge.kind = fast::readEnum<RepositoryEdgeKind>(member, name);
            break;
        case 2:
            edge.sourceLocalID = fast::readString(member, name);
            break;
        case 3:
            edge.targetLocalID = fast::readString(member, name);
            break;
        case 4:
            edge.unresolvedTarget = fast::readString(member, name);
            break;
        case 5:
            edge.sourceFileID = fast::readString(member, name);
            break;
        case 6:
            edge.sourceLine = fast::readInt64(member, name);
            break;
        case 7:
            edge.confidence = fast::readDouble(member, name);
            break;
        default:
            edge.resolutionStatus = fast::readString(member, name);
            break;
        }
    });
    return edge;
}

// bits({4, 5}) is 16 + 32 = 48 and marks line and column. The default case is position 7,
// parserVersion.
RepositoryParseError readParseError(Element value) {
    static constexpr std::array<std::string_view, 8> names{
        "fileLocalID", "stage",  "category",  "message",
        "line",        "column", "retryable", "parserVersion"};
    RepositoryParseError error;
    fast::readMembers(value, "errors", names, bits({4, 5}), [&](std::size_t index, Element member) {
        const auto name = names[index];
        switch (index) {
        case 0:
            error.fileLocalID = fast::readString(member, name);
            break;
        case 1:
            error.stage = fast::readString(member, name);
            break;
        case 2:
            error.category = fast::readString(member, name);
            break;
        case 3:
            error.message = fast::readString(member, name);
            break;
        case 4:
            error.line = fast::readInt64(member, name);
            break;
        case 5:
            error.column = fast::readInt64(member, name);
            break;
        case 6:
            error.retryable = fast::readBool(member, name);
            break;
        default:
            error.parserVersion = fast::readString(member, name);
            break;
        }
    });
    return error;
}

// With two string members the target is chosen by a conditional instead of a switch: position 0 is
// relativePath, and any other position would go to category. A third name therefore needs a real
// switch. The mask 0 marks no member.
RepositoryExclusion readExclusion(Element value) {
    static constexpr std::array<std::string_view, 2> names{"relativePath", "category"};
    RepositoryExclusion exclusion;
    fast::readMembers(value, "excluded", names, 0, [&](std::size_t index, Element member) {
        (index == 0 ? exclusion.relativePath : exclusion.category) =
            fast::readString(member, names[index]);
    });
    return exclusion;
}

// bits({0, 1, 2}) is 1 + 2 + 4 = 7 and marks branch, headCommit and remoteURL. The default case is
// position 6, changeSummary.
GitIdentity readGit(Element value) {
    static constexpr std::array<std::string_view, 7> names{
        "branch", "headCommit", "remoteURL", "fingerprint", "dirty", "detached", "changeSummary"};
    GitIdentity git;
    fast::readMembers(value, "git", names, bits({0, 1, 2}), [&](std::size_t index, Element member) {
        const auto name = names[index];
        switch (index) {
        case 0:
            git.branch = fast::readString(member, name);
            break;
        case 1:
            git.headCommit = fast::readString(member, name);
            break;
        case 2:
            git.remoteURL = fast::readString(member, name);
            break;
        case 3:
            git.fingerprint = fast::readString(member, name);
            break;
        case 4:
            git.dirty = fast::readBool(member, name);
            break;
        case 5:
            git.detached = fast::readBool(member, name);
            break;
        default:
            git.changeSummary = fast::readString(member, name);
            break;
        }
    });
    return git;
}

// Reads the root object: each array goes to readList together with the function that reads one of
// its elements, and each result replaces the whole vector. The root has no enclosing list name, so
// an empty one is passed.
RepositoryIndexSnapshot readSnapshot(Element value) {
    static constexpr std::array<std::string_view, 6> names{"files",  "symbols",  "edges",
                                                           "errors", "excluded", "git"};
    RepositoryIndexSnapshot snapshot;
    fast::readMembers(value, {}, names, 0, [&](std::size_t index, Element member) {
        const auto name = names[index];
        switch (index) {
        case 0:
            snapshot.files = fast::readList<RepositoryFile>(member, name, readRepositoryFile);
            break;
        case 1:
            snapshot.symbols = fast::readList<RepositorySymbol>(member, name, readSymbol);
            break;
        case 2:
            snapshot.edges = fast::readList<RepositoryEdge>(member, name, readEdge);
            break;
        case 3:
            snapshot.errors = fast::readList<RepositoryParseError>(member, name, readParseError);
            break;
        case 4:
            snapshot.excluded = fast::readList<RepositoryExclusion>(member, name, readExclusion);
            break;
        default:
            // git is a single object, not an array, so its reader is called directly.
            snapshot.git = readGit(member);
            break;
        }
    });
    return snapshot;
}

} // namespace

// The root keys are sorted like the others: "edges", "errors" and "excluded" differ at the second
// letter, where 'd' is below 'r' and 'r' below 'x'. Nothing is flushed here; whoever owns the
// writer does that, as RepositoryIndexStore::streamedSave does.
void RepositoryIndexSnapshot::writeJson(StreamWriter& out) const {
    out.beginObject();
    writeList(out, "edges", edges);
    writeList(out, "errors", errors);
    writeList(out, "excluded", excluded);
    writeList(out, "files", files);
    // The write overloads put out a value without a key, so the key is written first; writeList
    // writes its own.
    out.key("git");
    write(out, git);
    writeList(out, "symbols", symbols);
    out.endObject();
}

// Leaves the parsing to decodeFast and supplies readSnapshot as the function that builds the
// result.
RepositoryIndexSnapshot RepositoryIndexSnapshot::fromJsonText(std::string_view text) {
    return fast::decodeFast<RepositoryIndexSnapshot>(text, readSnapshot);
}

// Parses and reads with nothing in between, so an exception from the parser or a reader reaches
// the caller unchanged. The document is a named local because the elements readSnapshot walks
// through belong to it.
RepositoryIndexSnapshot RepositoryIndexSnapshot::fromJsonTextFast(std::string_view text) {
    const fast::Document document(text);
    return readSnapshot(document.root());
}

} // namespace qm::index
