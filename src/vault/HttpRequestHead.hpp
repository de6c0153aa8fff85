#pragma once

// The head of one HTTP/1.1 request as the broker reads it: the request line, the header lines
// and the blank line that ends them. Header lines are checked as a server must before trusting
// any of them: a head whose lines a reader could split in two ways (a folded line, a name that
// is not a token, a control character, mixed line ends) is malformed as a whole, so no header
// can hide from the guard.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::vault {

struct RequestHeader {
    std::string name;       // lower case
    std::string_view value; // without the blanks around it; points into the request
};

struct RequestHead {
    enum class Form {
        complete,   // the blank line has arrived
        incomplete, // not yet, and nothing seen so far is malformed
        malformed,
    };

    Form form = Form::incomplete;
    // Every line so far ended with CR LF (else every line with a bare LF).
    bool crlf = true;
    // Just past the blank line (complete only).
    std::size_t end = 0;
    std::vector<RequestHeader> headers;
    // The body's length in bytes (capped far above any request the broker takes).
    std::optional<std::size_t> contentLength;
    // "Expect: 100-continue": the client sends its body only once told to.
    bool expectsContinue = false;
};

// The head of `bytes`, a request as far as it has arrived. With `whole`, the bytes are all there
// will be: a last line without its line end counts as a header line too.
RequestHead parseRequestHead(std::string_view bytes, bool whole);

} // namespace qm::vault
