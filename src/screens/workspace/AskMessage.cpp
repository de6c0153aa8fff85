/*
 * Builds a message from a question and its ask result, moving the strings out instead of copying,
 * and picks a source's two display lines, where a label that is present but empty still wins.
 */
#include "screens/workspace/AskMessage.hpp"

namespace qm::screens {

AskMessage AskMessage::answered(std::string question, client::AskResult result) {
    return {QUuid::createUuid(), std::move(question), std::move(result.answer),
            result.sources ? std::move(*result.sources) : std::vector<client::AskSource>{}};
}

std::string sourceHeading(const client::AskSource& source) {
    if (source.label) {
        return *source.label;
    }
    return source.type ? *source.type : "Source";
}

std::string sourceAddress(const client::AskSource& source) {
    return source.href ? *source.href : source.id;
}

} // namespace qm::screens
