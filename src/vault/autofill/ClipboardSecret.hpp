#pragma once

// Secrets on the system clipboard: marked with the freedesktop password-manager hint
// (x-kde-passwordManagerHint = "secret") so clipboard histories do not keep them, and the
// clipboard's earlier contents kept and put back.

#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace qm::vault {

inline constexpr const char* passwordManagerHintFormat = "x-kde-passwordManagerHint";

// The secret's data on the clipboard. Once armed (the paste keys are sent) it notes when its
// text is handed to a reader, so the clipboard is not put back before the target has read it.
class SecretMimeData : public QMimeData {
public:
    void arm() { armed_ = true; }
    bool armed() const { return armed_; }
    bool handedOut() const { return handedOut_; }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override;

private:
    bool armed_ = false;
    mutable bool handedOut_ = false;
};

// Clears the clipboard and puts the text on it as plain text with the hint; returns the data,
// which the clipboard owns (and deletes when its contents are replaced).
SecretMimeData* putSecretOnClipboard(QClipboard& clipboard, const QString& text);

// Whether the clipboard still holds exactly this secret as put there.
bool clipboardHoldsSecret(const QClipboard& clipboard, const QString& text);

// The clipboard's contents at one moment, every format copied out.
class ClipboardSnapshot {
public:
    static ClipboardSnapshot take(const QClipboard& clipboard);

    bool empty() const { return formats_.empty(); }

    // Clears the clipboard, then writes the kept formats back (nothing when it was empty).
    void restore(QClipboard& clipboard) const;

private:
    std::vector<std::pair<QString, QByteArray>> formats_;
};

} // namespace qm::vault
