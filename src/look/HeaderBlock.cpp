/*
 * Stacks a bold title over a dimmed subtitle in a column without margins, so the block lines up
 * with whatever else the page holds.
 */
#include "look/HeaderBlock.hpp"

#include "look/Palette.hpp"
#include "look/TextStyles.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace qm::look {

HeaderBlock::HeaderBlock(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    // Takes all the width offered but no more height than its size hint, so spare page height does
    // not pull title and subtitle apart.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* titleLabel = plainLabel(title, systemFont(34, QFont::Bold), this);
    titleLabel->setObjectName(QStringLiteral("headerTitle"));
    // A long title takes more lines, never more width than the page has.
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto* subtitleLabel = plainLabel(subtitle, textFont(TextStyle::title3), secondaryText(), this);
    subtitleLabel->setObjectName(QStringLiteral("headerSubtitle"));
    subtitleLabel->setWordWrap(true);
    column->addWidget(subtitleLabel);
}

} // namespace qm::look
