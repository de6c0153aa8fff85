/*
 * Holds the fixed colours of the look and puts them to work on pages and on the whole application.
 * The accent is mixed from the blue, and the application palette uses that accent for selected
 * rows, so a change to the blue reaches buttons, selections and links alike. The application
 * palette is the base, and a page then replaces just its own window colour.
 */
#include "look/Palette.hpp"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace qm::look {

namespace {

QColor fromComponents(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue));
}

} // namespace

QColor quillPaper() {
    return fromComponents(0.985, 0.977, 0.955);
}
QColor quillInk() {
    return fromComponents(0.07, 0.07, 0.07);
}
QColor quillBlue() {
    return fromComponents(0.04, 0.52, 1.0);
}
QColor quillGreen() {
    return fromComponents(0.0, 0.56, 0.48);
}
QColor quillAmber() {
    return fromComponents(0.64, 0.37, 0.0);
}
QColor quillRed() {
    return fromComponents(0.70, 0.14, 0.18);
}

// Black at alpha 143 of 255, about 0.56. Being translucent it takes on the tone of what lies
// behind it, so measuring its contrast means laying it on a background first.
QColor secondaryText() {
    return QColor(0, 0, 0, 143);
}

// The mix leaves 82 percent of each component: green goes from 0.52 to about 0.43 and blue from
// 1.0 to 0.82, which gives white text about 5.1:1.
QColor accent() {
    return blend(quillBlue(), Qt::black, 0.18);
}

QColor systemOrange() {
    return QColor(255, 149, 0);
}

// An opacity of 0 gives `under` and 1 gives `over`; keep it in that range so that the components
// stay valid. The alpha of both colours is ignored and the result is opaque.
QColor blend(const QColor& under, const QColor& over, qreal opacity) {
    const auto mix = [opacity](float a, float b) {
        return static_cast<float>(static_cast<qreal>(a) * (1 - opacity) +
                                  static_cast<qreal>(b) * opacity);
    };
    return QColor::fromRgbF(mix(under.redF(), over.redF()), mix(under.greenF(), over.greenF()),
                            mix(under.blueF(), over.blueF()));
}

void usePaperBackground(QWidget& page) {
    // A child widget does not fill its background by default, so without this the window colour
    // set below would not be painted.
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, quillPaper());
    page.setPalette(palette);
}

// The style is set before the palette, so the colours given here are the ones in force at the end.
void applyLightAppearance(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window(0xf3, 0xf2, 0xef);
    const QColor text(0x1d, 0x1d, 0x1f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf6, 0xf3));
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0xfb, 0xfa, 0xf8));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(0xe8, 0xe7, 0xe4));
    palette.setColor(QPalette::Mid, QColor(0xc8, 0xc7, 0xc4));
    palette.setColor(QPalette::Dark, QColor(0xa0, 0x9f, 0x9c));
    palette.setColor(QPalette::Shadow, QColor(0x60, 0x60, 0x60));
    // Selected rows share the accent of the buttons because their text is white as well.
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, quillBlue());
    palette.setColor(QPalette::LinkVisited, quillBlue().darker(120));
    // Setting a role without a group sets it for all groups, so the disabled colours have to come
    // after the general ones or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(0, 0, 0, 80));
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0xf0, 0xef, 0xec));
    application.setPalette(palette);
}

} // namespace qm::look
