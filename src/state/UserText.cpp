/*
 * Converts the text to QString and back, so that trimming and case changes work on characters
 * rather than on single bytes; a failure is described by rethrowing it and catching it by type.
 */
#include "state/UserText.hpp"

#include <QString>

#include <stdexcept>

namespace qm::app {

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

bool isBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

std::string capitalizedWords(const std::string& text) {
    QString result = QString::fromStdString(text).toLower();
    bool wordStart = true;
    for (auto& character : result) {
        const bool separator =
            character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
        if (separator) {
            // Separators stay in the result as they are. A hyphen is none, so "follow-UP call"
            // gives "Follow-up Call".
            wordStart = true;
        } else if (wordStart) {
            character = character.toUpper();
            wordStart = false;
        }
    }
    return result.toStdString();
}

std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "The operation could not be completed.";
    }
}

} // namespace qm::app
