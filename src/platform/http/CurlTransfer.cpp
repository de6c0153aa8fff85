/*
 * Runs one HTTP exchange by driving a libcurl easy handle through a multi handle, and reduces URLs
 * to an origin that can be compared. A transfer checks and builds the field list, sets the
 * options, then alternates between performing and polling until nothing runs or a stop is
 * requested. Meanwhile the callbacks gather fields and body into one Collected on the transfer's
 * stack, which is moved into the Exchange only after success. Failures leave as TransportError,
 * except that a peer not speaking HTTP yields an Exchange with isHttp false.
 */
#include "platform/http/CurlTransfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qm::http::detail {
namespace {

// Concurrent first callers wait until one has finished the set-up. A throw leaves the flag unset,
// so the next transfer tries again.
void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw TransportError(TransportError::Kind::other, "libcurl could not be initialised");
        }
    });
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps the easy handle attached to the multi handle for the transfer's lifetime.
class Attachment {
public:
    Attachment(CURLM* multi, CURL* easy)
        : multi_(multi)
        , easy_(easy) {
        // If adding fails, the constructor throws and the destructor does not run, so a handle
        // that was never attached is not detached.
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
            throw TransportError(TransportError::Kind::other, "the transfer could not start");
        }
    }
    ~Attachment() { curl_multi_remove_handle(multi_, easy_); }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

// ASCII only: std::tolower follows the process locale, and under a Turkish one "I" stays "I".
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), asciiLower);
    return text;
}

// The result is a view into the caller's storage. Line ends are stripped only at the back, where a
// header line carries them: " text/html\r\n" becomes "text/html", and a blank value becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

struct Collected {
    std::vector<HeaderField> headers;
    std::string body;
};

// Header lines of every answer arrive here, interim ones (100 Continue) and redirects included;
// a status line starts a new answer, so only the final answer's fields remain.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& collected = *static_cast<Collected*>(context);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // With "HTTP/1.1 100 Continue" followed by "HTTP/1.1 200 OK", the fields of the first
        // answer are dropped here.
        collected.headers.clear();
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // An obsolete folded line continues the previous field.
        if (!collected.headers.empty()) {
            // A value "a" followed by the line "\t b\r\n" becomes "a b".
            collected.headers.back().value += " " + std::string(trimmed(line));
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        collected.headers.push_back(
            {std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))});
    }
    // libcurl takes any other count as a write error and ends the transfer, so ignored lines are
    // reported as consumed too.
    return size * count;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    static_cast<Collected*>(context)->body.append(data, size * count);
    return size * count;
}

TransportError::Kind kindOf(CURLcode code) {
    using Kind = TransportError::Kind;
    switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return Kind::cancelled;
    // Both the connect limit and the low-speed limit set in transfer end with this code.
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timedOut;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
    case CURLE_PROXY:
        return Kind::connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return Kind::tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return Kind::unsupportedURL;
    default:
        return Kind::other;
    }
}

// The explicit length 3 keeps the NUL in the searched set. It counts as a break because the lines
// go to libcurl as C strings, which would end there.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The request's fields as libcurl takes them, plus the removal of what libcurl would add on
// its own (Accept, Expect: 100-continue, a form Content-Type for a body).
List headerList(const Request& request) {
    List list;
    const auto append = [&list](const std::string& line) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended) {
            throw TransportError(TransportError::Kind::other, "out of memory for header fields");
        }
        // Appending to a non-empty list returns the same head, so reset alone would free the list
        // it is about to hold. Ownership is given up only after the append succeeded; on failure
        // `list` still frees the old entries.
        static_cast<void>(list.release());
        list.reset(extended);
    };
    const auto given = [&request](std::string_view name) {
        return std::any_of(
            request.headers.begin(), request.headers.end(),
            [name](const HeaderField& f) { return equalsIgnoringCase(f.name, name); });
    };
    for (const auto& field : request.headers) {
        // A break in a value would begin another field, and a colon or blank in a name would shift
        // where the value starts.
        if (field.name.empty() || hasLineBreak(field.name) || hasLineBreak(field.value) ||
            field.name.find_first_of(": \t") != std::string::npos) {
            throw TransportError(TransportError::Kind::other,
                                 "a request header field is not valid: " + field.name);
        }
        // "Name;" is libcurl's way of sending a field with an empty value.
        append(field.value.empty() ? field.name + ";" : field.name + ": " + field.value);
    }
    for (const char* name : {"Accept", "Expect", "Content-Type"}) {
        // A bare "Accept:" line makes libcurl leave out its own field. One the caller gave, in
        // whatever case and even with an empty value, is kept.
        if (!given(name)) {
            append(std::string(name) + ":");
        }
    }
    return list;
}

// The value passes through C varargs, so its type must be exactly what the option expects: 1L
// rather than 1 for a long, curl_off_t for the body size.
template <class Value>
void set(CURL* easy, CURLoption option, Value value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK) {
        throw TransportError(TransportError::Kind::other, "libcurl rejected an option");
    }
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Passing both ends makes texts of different length unequal without reading past the shorter
    // one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

std::optional<Origin> originOf(const std::string& url) {
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto part = [&handle](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) != CURLUE_OK || !text) {
            return std::nullopt;
        }
        // The text is allocated by libcurl and must go back through curl_free, so it is copied
        // first.
        std::string value(text);
        curl_free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME, 0);
    const auto host = part(CURLUPART_HOST, 0);
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) {
        return std::nullopt;
    }
    return Origin{lowered(*scheme), lowered(*host), std::stol(*port)};
}

// Statuses such as 404 or 302 are ordinary results, not exceptions. The request body is lent to
// libcurl without a copy and must stay unchanged until this returns.
Exchange transfer(const Request& request, std::stop_token stop) {
    initializeOnce();
    // Destruction runs in reverse order of declaration: the stop callback is deregistered, the
    // easy handle detached, and only then are the multi and the easy handle cleaned up.
    const Easy easy(curl_easy_init());
    const Multi multi(curl_multi_init());
    if (!easy || !multi) {
        throw TransportError(TransportError::Kind::other, "libcurl handles could not be made");
    }
    CURL* handle = easy.get();
    Collected collected;
    char errorText[CURL_ERROR_SIZE] = {};
    const auto headers = headerList(request);
    // Zero would mean libcurl's default for the connect limit and no limit at all for low speed,
    // so anything below 1 becomes 1.
    const long idleSeconds = std::max<long>(1, static_cast<long>(request.idleTimeout.count()));

    set(handle, CURLOPT_ERRORBUFFER, errorText);
    set(handle, CURLOPT_URL, request.url.c_str());
    // The caller's path is already encoded and final: libcurl would otherwise squash "/../" and
    // "/./", so a project id ".." would address another resource.
    set(handle, CURLOPT_PATH_AS_IS, 1L);
    set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_FOLLOWLOCATION, 0L);
    set(handle, CURLOPT_NOSIGNAL, 1L);
    set(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    // No byte for idleSeconds ends the transfer as a time-out.
    set(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    set(handle, CURLOPT_HTTPHEADER, headers.get());
    set(handle, CURLOPT_HEADERFUNCTION, onHeader);
    set(handle, CURLOPT_HEADERDATA, &collected);
    set(handle, CURLOPT_WRITEFUNCTION, onBody);
    set(handle, CURLOPT_WRITEDATA, &collected);
    // The explicit size lets a body contain NUL bytes. Setting the fields implies POST, so another
    // method such as PUT only replaces the word sent. Without a body, HEAD needs its own option,
    // or libcurl would wait for content that never comes.
    if (request.body) {
        set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set(handle, CURLOPT_POSTFIELDS, request.body->data());
        if (request.method != "POST") {
            set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        set(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        set(handle, CURLOPT_NOBODY, 1L);
    } else {
        set(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    // The multi interface lets a stop request wake the wait at once instead of at libcurl's
    // next progress call.
    const Attachment attachment(multi.get(), handle);
    // A wakeup may come from another thread, unlike other calls on the multi handle, so the
    // callback does only that and leaves the throw to the loop. If stop was requested earlier, it
    // runs right here.
    const std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });
    int running = 1;
    while (true) {
        // The check precedes each perform, so a stop arriving while the last perform completes
        // does not discard the finished answer.
        if (stop.stop_requested()) {
            throw TransportError(TransportError::Kind::cancelled, "the request was cancelled");
        }
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            throw TransportError(TransportError::Kind::other, "the transfer failed in libcurl");
        }
        if (running == 0) {
            break;
        }
        // A wakeup sent between the check above and this call is remembered and makes the poll
        // return at once.
        if (curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) {
            throw TransportError(TransportError::Kind::other, "the transfer failed in libcurl");
        }
    }

    // CURLM_OK only says that the driving worked; the transfer's own outcome arrives as a message.
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
            result = message->data.result;
        }
    }
    if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY) {
        // The scheme was checked before; the peer answered with something that is not HTTP.
        Exchange exchange;
        // Whatever was collected is left behind, and status stays 0.
        exchange.response.isHttp = false;
        return exchange;
    }
    if (result != CURLE_OK) {
        // libcurl does not fill the buffer for every failure, hence the general text as a
        // fallback.
        const std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
        throw TransportError(kindOf(result), "HTTP transfer failed: " + detail);
    }

    Exchange exchange;
    // libcurl writes through a pointer to long, so an int cannot be passed here.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    exchange.response.status = static_cast<int>(status);
    exchange.response.headers = std::move(collected.headers);
    exchange.response.body = std::move(collected.body);
    // The pointer stays null when there is nowhere to go. The text belongs to the easy handle, so
    // it is copied before that is cleaned up.
    char* location = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        exchange.redirectURL = location;
    }
    return exchange;
}

} // namespace qm::http::detail
