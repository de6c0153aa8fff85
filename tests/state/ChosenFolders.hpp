#pragma once

// A folder chooser that answers as the test says, one answer per question, and records the
// prompts it was shown.

#include "state/AppState.hpp"

#include <QString>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

class ChosenFolders final : public app::FolderChooser {
public:
    std::optional<std::filesystem::path> chooseFolder(const QString& prompt) override {
        prompts.push_back(prompt.toStdString());
        if (answers.empty()) {
            return std::nullopt;
        }
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<std::string> prompts;
};

} // namespace qm::testing
