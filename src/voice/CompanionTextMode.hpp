#pragma once

// The layouts the transcript formatter offers, with the names the "Format" picker shows.

#include "platform/json/Json.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace qm::voice {

enum class CompanionTextMode { automatic, meeting, note, bullets };

// Every mode, in the order the picker shows them.
inline constexpr std::array<CompanionTextMode, 4> allCompanionTextModes{
    CompanionTextMode::automatic, CompanionTextMode::meeting, CompanionTextMode::note,
    CompanionTextMode::bullets};

} // namespace qm::voice

namespace qm::json {

template <>
struct EnumNames<voice::CompanionTextMode> {
    static constexpr std::array<std::pair<voice::CompanionTextMode, std::string_view>, 4> values{{
        {voice::CompanionTextMode::automatic, "Automatic"},
        {voice::CompanionTextMode::meeting, "Meeting"},
        {voice::CompanionTextMode::note, "Note"},
        {voice::CompanionTextMode::bullets, "Bullets"},
    }};
};

} // namespace qm::json
