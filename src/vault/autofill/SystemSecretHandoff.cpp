/*
 * Converts each secret from UTF-8 to a QString and passes it on: copies go to the clipboard with
 * the hint, fills to the autofill service along with the result callback.
 */
#include "vault/autofill/SystemSecretHandoff.hpp"

#include "vault/autofill/AutofillService.hpp"
#include "vault/autofill/ClipboardSecret.hpp"

namespace qm::vault {

SystemSecretHandoff::SystemSecretHandoff(QClipboard& clipboard, AutofillService& autofill)
    : clipboard_(clipboard)
    , autofill_(autofill) {}

void SystemSecretHandoff::copySecret(const std::string& text) {
    putSecretOnClipboard(clipboard_, QString::fromStdString(text));
}

void SystemSecretHandoff::fill(const std::string& text, std::function<void(AutofillResult)> done) {
    autofill_.fill(QString::fromStdString(text), std::move(done));
}

} // namespace qm::vault
