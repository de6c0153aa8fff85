#include "look/Symbols.hpp"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace qm::look {

namespace {

// The colour the SVGs are drawn in, replaced by the tint when an icon is rendered.
constexpr QLatin1StringView inkMarker("#000001");

QByteArray symbolSource(std::string_view name) {
    if (!hasSymbol(name)) {
        return {};
    }
    QFile file(QStringLiteral(":/symbols/") +
               QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) +
               QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace

QColor symbolInk() {
    return QColor(0x3a, 0x3a, 0x3c);
}

const std::vector<std::string_view>& symbolNames() {
    static const std::vector<std::string_view> names{
        "rectangle.grid.2x2",
        "folder",
        "waveform.and.mic",
        "square.and.pencil",
        "key",
        "sparkle.magnifyingglass",
        "checklist",
        "point.3.connected.trianglepath.dotted",
        "stethoscope",
        "globe",
        "safari",
        "arrow.clockwise",
        "arrow.triangle.2.circlepath",
        "chart.line.uptrend.xyaxis",
        "checkmark.circle.fill",
        "checkmark.shield",
        "circle",
        "clock.fill",
        "doc.on.doc",
        "exclamationmark.octagon.fill",
        "eye",
        "eye.slash",
        "flag",
        "hand.raised",
        "info.circle",
        "key.horizontal",
        "lock.doc",
        "mic",
        "mic.circle.fill",
        "person.badge.key",
        "play.circle.fill",
        "plus",
        "rectangle.and.pencil.and.ellipsis",
        "speaker.wave.2",
        "stop.circle.fill",
        "trash",
        "video.badge.waveform",
        "wand.and.stars",
        "waveform",
        "waveform.path.ecg",
        "xmark",
    };
    return names;
}

bool hasSymbol(std::string_view name) {
    const auto& names = symbolNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

QPixmap symbolPixmap(std::string_view name, int side, const QColor& tint, qreal devicePixelRatio,
                     const QColor& cutout) {
    QByteArray source = symbolSource(name);
    if (source.isEmpty()) {
        return {};
    }
    // The cut-outs first: a white tint must not become the cut-out colour.
    source.replace(QByteArrayLiteral("#ffffff"), cutout.name(QColor::HexRgb).toLatin1());
    source.replace(QByteArray(inkMarker.data(), inkMarker.size()),
                   tint.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        if (tint.alpha() < 255) {
            painter.setOpacity(tint.alphaF());
        }
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon symbolIcon(std::string_view name, const QColor& tint, const QColor& cutout) {
    if (!hasSymbol(name)) {
        return {};
    }
    QIcon icon;
    for (const int side : {16, 20, 24, 32}) {
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(symbolPixmap(name, side, tint, ratio, cutout));
        }
    }
    return icon;
}

} // namespace qm::look
