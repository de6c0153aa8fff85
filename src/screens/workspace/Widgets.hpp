#pragma once

// The widgets the workspace screens are put together from: plain-text labels in the named
// text styles, the page header, and the panel card.

#include "client/WorkspaceRecords.hpp"

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QVBoxLayout;

namespace qm::screens {

enum class Tone { primary, secondary };

// A label that shows `text` as plain text, never as markup.
QLabel* plainLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
                   Tone tone = Tone::primary, QWidget* parent = nullptr);

// The page header: the title at 34 points, bold, over the subtitle in the title-3 style.
QWidget* headerBlock(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

// A card-like panel: its content in a vertical layout with the given spacing, padded by 16,
// on white at opacity 0.82 with rounded, stroked corners.
class Panel : public QFrame {
public:
    explicit Panel(int spacing, QWidget* parent = nullptr);
    QVBoxLayout& content() const { return *content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* content_;
};

// Fills a project picker: `noneLabel` (standing for no project), then every project by name,
// standing for its id; shows `chosen`, or nothing when no listed project has it. Emits no
// change signal, so rebuilding never counts as the user's choice.
void fillProjectPicker(QComboBox& picker, const QString& noneLabel,
                       const std::vector<client::Project>& projects,
                       const std::optional<std::string>& chosen);
// The project id the user picked at `index`; absent for the first entry.
std::optional<std::string> pickedProject(const QComboBox& picker, int index);

// A segmented picker: one checkable button per label, exactly one checked; button ids are the
// label indexes. The group belongs to the returned row widget.
QWidget* segmentedPicker(const QStringList& labels, int checked, QButtonGroup*& group,
                         QWidget* parent = nullptr);

} // namespace qm::screens
