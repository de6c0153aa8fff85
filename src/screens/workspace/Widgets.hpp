#pragma once

// The widgets the workspace screens are put together from, beyond the shared look: labels in
// the look's text styles, panels with a column of content, project pickers and segmented
// pickers.

#include "client/WorkspaceRecords.hpp"
#include "look/PanelStyle.hpp"
#include "look/TextStyles.hpp"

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

// A plain-text label in a text style of the look.
QLabel* plainLabel(const QString& text, look::TextStyle style, QFont::Weight weight = QFont::Normal,
                   Tone tone = Tone::primary, QWidget* parent = nullptr);

// A panel of the look whose content is a column with the given spacing.
class Panel final : public look::Panel {
public:
    explicit Panel(int spacing, QWidget* parent = nullptr);
    QVBoxLayout& content() const { return *column_; }

private:
    QVBoxLayout* column_;
};

// Fills a project picker: `noneLabel` (standing for no project), then every project by name,
// standing for its id; shows `chosen`, or nothing when no listed project has it. Emits no
// change signal, so rebuilding never counts as the user's choice.
void fillProjectPicker(QComboBox& picker, const QString& noneLabel,
                       const std::vector<client::Project>& projects,
                       const std::optional<std::string>& chosen);
// The project id the user picked at `index`; absent for the first entry.
std::optional<std::string> pickedProject(const QComboBox& picker, int index);

// A segmented picker: one checkable button per label, exactly one checked (in the accent);
// button ids are the label indexes. The group belongs to the returned row widget.
QWidget* segmentedPicker(const QStringList& labels, int checked, QButtonGroup*& group,
                         QWidget* parent = nullptr);

// `control` under its visible label `caption` (which is also its accessible name), as one
// column: the pickers of a form carry their names where they can be read.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent = nullptr);

} // namespace qm::screens
