#pragma once

// Small text helpers shared by the security rules, the Git reader and the folder grant.

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index::detail {

// The pieces of `text` between separators, empty pieces left out.
inline std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

// The folder's last path component, trailing "/" ignored; empty for "/".
inline std::string lastPathComponent(const std::filesystem::path& folder) {
    std::string path = folder.string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return std::filesystem::path(path).filename().string();
}

} // namespace qm::index::detail
