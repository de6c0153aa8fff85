#include "vault/autofill/ClipboardSecret.hpp"

#include <QMimeData>

namespace qm::vault {

QVariant SecretMimeData::retrieveData(const QString& format, QMetaType type) const {
    if (armed_ && format.startsWith(QLatin1String("text/"))) {
        handedOut_ = true;
    }
    return QMimeData::retrieveData(format, type);
}

SecretMimeData* putSecretOnClipboard(QClipboard& clipboard, const QString& text) {
    clipboard.clear();
    auto data = std::make_unique<SecretMimeData>();
    data->setText(text);
    data->setData(passwordManagerHintFormat, QByteArrayLiteral("secret"));
    // The clipboard takes the data over.
    auto* owned = data.release();
    clipboard.setMimeData(owned);
    return owned;
}

bool clipboardHoldsSecret(const QClipboard& clipboard, const QString& text) {
    const QMimeData* data = clipboard.mimeData();
    // Text and hint must both match, so the same text copied again by a program that sets no hint
    // does not count as this secret.
    return data != nullptr && data->hasText() && data->text() == text &&
           data->data(passwordManagerHintFormat) == QByteArrayLiteral("secret");
}

ClipboardSnapshot ClipboardSnapshot::take(const QClipboard& clipboard) {
    ClipboardSnapshot snapshot;
    const QMimeData* data = clipboard.mimeData();
    if (data == nullptr) {
        return snapshot;
    }
    for (const auto& format : data->formats()) {
        snapshot.formats_.emplace_back(format, data->data(format));
    }
    return snapshot;
}

void ClipboardSnapshot::restore(QClipboard& clipboard) const {
    clipboard.clear();
    if (formats_.empty()) {
        return;
    }
    auto data = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : formats_) {
        data->setData(format, bytes);
    }
    clipboard.setMimeData(data.release());
}

} // namespace qm::vault
