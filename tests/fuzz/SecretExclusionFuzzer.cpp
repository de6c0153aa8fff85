// The exclusion check of the index engine, fed a path and a file's content. It never throws and
// answers only with its fixed categories; a path category wins over any content; and a secret
// added to searchable content is always found, whatever the content around it.
// Remote scrubbing rides along: user information in an authority, of the remote or of an
// address inside it, is removed whole.

#include "fuzz/FuzzCheck.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/RepositorySecurity.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace {

using qm::index::RepositorySecurity;

// One of each kind of secret the search knows.
constexpr std::array<std::string_view, 6> secrets{
    "\n-----BEGIN OPENSSH PRIVATE KEY-----\n",
    "\nAKIAIOSFODNN7EXAMPLE\n",
    "\npassword = \"correct horse battery\"\n",
    "\nmongodb+srv://reader:pw@cluster.example.test/db\n",
    "\nhttps://bucket.example.test/object?X-Amz-Signature=0a1b2c\n",
    "\nsee http://a.test/x https://files.example.test/f?token=abc\n",
};

bool isPathCategory(const std::optional<std::string>& answer) {
    return answer == "mandatory_directory" || answer == "sensitive_filename";
}

} // namespace

// Byte 0 chooses a secret and where it goes, byte 1 the length of the path; the path follows,
// and the rest is the content.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    if (size < 2) {
        return 0;
    }
    const auto choice = data[0];
    const auto pathLength = std::min<std::size_t>(data[1], size - 2);
    const auto path = fuzz::textOf(data + 2, pathLength);
    const auto content = fuzz::textOf(data + 2 + pathLength, size - 2 - pathLength);

    const auto byPath = RepositorySecurity::exclusion(path, std::nullopt);
    fuzz::require(!byPath || isPathCategory(byPath), "a path alone gave a content category");
    const auto answer = RepositorySecurity::exclusion(path, content);
    if (byPath) {
        fuzz::require(answer == byPath, "content changed the category of an excluded path");
    } else {
        fuzz::require(!answer || *answer == "sensitive_content",
                      "an indexable path gave a path category with content");
    }

    const auto secret = secrets[choice % secrets.size()];
    if (!byPath && text::isValidUtf8(content) &&
        content.size() + secret.size() <= RepositorySecurity::largestSearchedContent) {
        std::string withSecret;
        if (choice & 0x80) {
            withSecret.append(secret).append(content);
        } else {
            withSecret.append(content).append(secret);
        }
        fuzz::require(RepositorySecurity::exclusion(path, withSecret) == "sensitive_content",
                      "a secret in searchable content was not found");
    }

    // Any text may be a remote; user information put in either authority must go whole.
    RepositorySecurity::sanitizedRemote(std::string(content));
    std::string user;
    for (const char c : content.substr(0, 24)) {
        if (c != '/' && c != '?' && c != '#') {
            user.push_back(c);
        }
    }
    if (!user.empty()) {
        fuzz::require(RepositorySecurity::sanitizedRemote("https://" + user + "@host.test/x") ==
                          "https://host.test/x",
                      "user information left in a remote's authority");
        fuzz::require(RepositorySecurity::sanitizedRemote("https://git.test/a?next=//" + user +
                                                          "@host.test/x") ==
                          "https://git.test/a?next=//host.test/x",
                      "user information left in an address inside a remote");
    }
    return 0;
}
