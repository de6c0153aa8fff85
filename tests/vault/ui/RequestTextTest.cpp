/*
 * Checks the plain functions behind the request and item lists: making hidden characters visible,
 * pairing a request with a saved item, masking a secret and writing a date. They are called
 * directly on values built here, without a window. Matching works on the simplified form that
 * `searchKey` gives, so its cases come before those of `bestMatch`.
 */
#include "vault/ui/RequestText.hpp"

#include "vault/ui/AccessRequestList.hpp"
#include "vault/ui/VaultItemList.hpp"

#include <QLocale>
#include <gtest/gtest.h>

namespace qm::vault {
namespace {

VaultItem item(std::string title, std::string username = "", std::string url = "") {
    VaultItem made;
    made.id = Uuid::random();
    made.title = std::move(title);
    made.username = std::move(username);
    made.url = std::move(url);
    made.secret = "s";
    return made;
}

// Only the title is filled in, so it alone decides the match.
VaultAccessRequest asking(std::string title) {
    VaultAccessRequest request;
    request.id = Uuid::random();
    request.itemTitle = std::move(title);
    return request;
}

TEST(RequestText, ShowsEveryCharacterThatCouldDisguiseARequest) {
    // Invisible and direction-changing characters become their code in angle brackets, while ASCII
    // controls become their one-character pictures: a newline, 0x0A, turns into U+240A. Accents,
    // Hebrew letters and emoji must pass unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {"GitHub token", "GitHub token"},
        {QString::fromUtf8("deploy \u202Enekot\u202C key"), "deploy <U+202E>nekot<U+202C> key"},
        {QString::fromUtf8("a\u2066b\u2069c\u200Fd\u061Ce"),
         "a<U+2066>b<U+2069>c<U+200F>d<U+061C>e"},
        {QString::fromUtf8("Git\u200BHub\uFEFF"), "Git<U+200B>Hub<U+FEFF>"},
        {QString("line\nnext\ttab\r") + QChar(0x1B) + QChar(0x7F),
         QString::fromUtf8("line\u240Anext\u2409tab\u240D\u241B\u2421")},
        {QString::fromUtf8("c1\u0085x\u2028y"), "c1<U+0085>x<U+2028>y"},
        {QString::fromUtf8("caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001F511"),
         QString::fromUtf8("caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001F511")},
    };
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(visibleText(raw), shown) << raw.toStdString();
    }
}

TEST(RequestText, ProposesTheFirstItemWhoseNameFitsTheRequest) {
    // Case is folded, each run of separators shrinks to one space and the ends are trimmed.
    EXPECT_EQ(searchKey("  Mail_Server-Login (EU) "), "mail server login eu");
    EXPECT_EQ(searchKey(" _-() "), "");
    EXPECT_EQ(searchKey(QString::fromUtf8("\u00C9T\u00C9 Cl\u00E9")),
              QString::fromUtf8("\u00E9t\u00E9 cl\u00E9"));

    const auto api = item("API");
    const auto cloud = item("Cloud API key");
    const std::vector<VaultItem> newestFirst{api, cloud};
    // The newer item wins with a partial fit over an exact fit further down.
    EXPECT_EQ(bestMatch(asking("Cloud API key"), newestFirst), api);
    // The username counts too: "deploy-bot" and "Deploy bot" simplify to the same key.
    const auto mail = item("Work mail", "deploy-bot");
    EXPECT_EQ(bestMatch(asking("Deploy bot"), {mail}), mail);
    const auto byUrl = item("Other", "", "https://stripe.com");
    EXPECT_EQ(bestMatch(asking("stripe"), {byUrl}), byUrl);
    // A title of punctuation alone must fit nothing, not simply the first item.
    EXPECT_EQ(bestMatch(asking("!!! ..."), newestFirst), std::nullopt);
    EXPECT_EQ(bestMatch(asking("unrelated"), newestFirst), std::nullopt);
    EXPECT_EQ(bestMatch(asking("API"), {}), std::nullopt);
}

TEST(VaultItemList, MasksASecretWithEightToTwentyFourBullets) {
    const auto bullets = [](int n) {
        return QString(n, QChar(0x2022));
    };
    // Three characters are padded to 8 bullets, twelve stay 12 and forty are cut to 24, so very
    // short and very long secrets do not show their length.
    EXPECT_EQ(maskedSecret("abc"), bullets(8));
    EXPECT_EQ(maskedSecret("abcdefghijkl"), bullets(12));
    EXPECT_EQ(maskedSecret(std::string(40, 'x')), bullets(24));
    // Characters as the user sees them: one accented letter is one bullet's worth.
    EXPECT_EQ(maskedSecret("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
              bullets(9));
}

TEST(AccessRequestList, DatesARequestByDayAndMinute) {
    // The expected texts depend on both time zone and locale, so both are fixed first.
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(requestDateText(time::LocalDate{0.0}), "Jan 1, 2001, 12:00 AM");
    // 788918400 seconds are 9131 days, the 25 years from 2001 to 2026 with six leap days. The 59.9
    // seconds are dropped, not rounded up to 1:06.
    EXPECT_EQ(requestDateText(time::LocalDate{788918400.0 + 13 * 3600 + 5 * 60 + 59.9}),
              "Jan 1, 2026, 1:05 PM");
}

} // namespace
} // namespace qm::vault
