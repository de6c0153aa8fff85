#pragma once

// What the vault store hands secrets to in the application: the system clipboard (with the
// password-manager hint) and the autofill service.

#include "vault/AutofillResult.hpp"

class QClipboard;

namespace qm::vault {

class AutofillService;

class SystemSecretHandoff : public SecretHandoff {
public:
    SystemSecretHandoff(QClipboard& clipboard, AutofillService& autofill);

    void copySecret(const std::string& text) override;
    void fill(const std::string& text, std::function<void(AutofillResult)> done) override;

private:
    QClipboard& clipboard_;
    AutofillService& autofill_;
};

} // namespace qm::vault
