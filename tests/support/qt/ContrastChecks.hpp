#pragma once

// The contrast of every text a window shows against what lies under it. Each enabled widget is
// drawn on its own onto a device that records the texts it draws (with their colour and place);
// the background of each text is the most common colour of the window's own picture under it.
// A translucent ink is laid over that background first. The ratio is the one the accessibility
// guidelines define (4.5:1 for body text).

#include "look/Legibility.hpp"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace qm::testing {

using look::contrastRatio;

// `ink` as it shows laid over opaque `under`.
inline QColor composite(const QColor& ink, const QColor& under) {
    return look::laidOn(ink, under);
}

struct DrawnText {
    std::string text;
    std::string widget;
    QColor ink;
    QColor background;
    double ratio = 21;
};

namespace contrast_detail {

struct RecordedText {
    QString text;
    QColor ink;
    QRectF rect;
};

class TextRecordingEngine final : public QPaintEngine {
public:
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& changed) override {
        if (changed.state() & QPaintEngine::DirtyPen) {
            pen_ = changed.pen();
        }
        if (changed.state() & QPaintEngine::DirtyTransform) {
            transform_ = changed.transform();
        }
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        if (!item.text().trimmed().isEmpty()) {
            texts.push_back({item.text(), pen_.color(), transform_.mapRect(box)});
        }
    }
    Type type() const override { return QPaintEngine::User; }

    std::vector<RecordedText> texts;

private:
    QPen pen_;
    QTransform transform_;
};

class TextRecordingDevice final : public QPaintDevice {
public:
    explicit TextRecordingDevice(QSize size)
        : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    std::vector<RecordedText> take() { return std::exchange(engine_.texts, {}); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return size_.width() * 254 / 960;
        case PdmHeightMM:
            return size_.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    mutable TextRecordingEngine engine_;
};

// The most common colour of `image` inside `rect` other than `ink` itself (large bold text can
// cover most of its box).
inline QColor commonColour(const QImage& image, const QRect& rect, const QColor& ink) {
    QHash<QRgb, int> counts;
    const QRgb inkRgb = ink.rgb();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (ink.alpha() < 255 || pixel != inkRgb) {
                ++counts[pixel];
            }
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgb(best);
}

// The part of `widget` that its ancestors up to `window` leave visible, in window coordinates.
inline QRect visibleRect(const QWidget& widget, const QWidget& window) {
    QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    for (const QWidget* at = widget.parentWidget(); at && at != &window; at = at->parentWidget()) {
        rect &= QRect(at->mapTo(&window, QPoint(0, 0)), at->size());
    }
    return rect & window.rect();
}

} // namespace contrast_detail

// Every text `window` shows now in an enabled widget, with its ink, background and ratio.
// Disabled controls are left out: their dimmed text is meant to read as unavailable.
inline std::vector<DrawnText> drawnTexts(QWidget& window) {
    const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = picture.width() / static_cast<qreal>(std::max(1, window.width()));
    contrast_detail::TextRecordingDevice device(window.size());
    std::vector<DrawnText> result;
    std::vector<QWidget*> widgets{&window};
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->isVisible() && !child->isWindow()) {
            widgets.push_back(child);
        }
    }
    for (QWidget* widget : widgets) {
        if (!widget->isEnabled()) {
            continue;
        }
        const QRect visible = contrast_detail::visibleRect(*widget, window);
        if (visible.isEmpty()) {
            continue;
        }
        widget->render(&device, widget->mapTo(&window, QPoint(0, 0)), QRegion(),
                       QWidget::RenderFlags());
        for (const auto& text : device.take()) {
            const QRect box = text.rect.toAlignedRect() & visible;
            if (box.width() < 2 || box.height() < 2 || !visible.contains(box.center())) {
                continue;
            }
            const QRect inPicture(
                QPoint(static_cast<int>(box.left() * scale), static_cast<int>(box.top() * scale)),
                QPoint(static_cast<int>(box.right() * scale),
                       static_cast<int>(box.bottom() * scale)));
            const QColor background =
                contrast_detail::commonColour(picture, inPicture & picture.rect(), text.ink);
            const QColor ink = composite(text.ink, background);
            std::string name = widget->metaObject()->className();
            if (!widget->objectName().isEmpty()) {
                name += " '" + widget->objectName().toStdString() + "'";
            }
            result.push_back(
                {text.text.toStdString(), name, ink, background, contrastRatio(ink, background)});
        }
    }
    return result;
}

// One line per text below `minimum`.
inline std::vector<std::string> contrastFaults(QWidget& window, double minimum = 4.5) {
    std::vector<std::string> faults;
    for (const DrawnText& text : drawnTexts(window)) {
        if (text.ratio < minimum) {
            faults.push_back("\"" + text.text.substr(0, 40) + "\" in " + text.widget + ": " +
                             text.ink.name().toStdString() + " on " +
                             text.background.name().toStdString() + " is " +
                             std::to_string(text.ratio) + ":1");
        }
    }
    return faults;
}

} // namespace qm::testing
