#include "vault/VaultAccessRequestPoll.hpp"

#include "platform/files/Files.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

namespace qm::vault {
namespace {

VaultAccessRequest pending(std::string title) {
    return {
        Uuid::random(),       std::move(title), "Codex", "why", VaultAccessRequestStatus::pending,
        time::LocalDate{2.5}, std::nullopt};
}

VaultAccessRequest::Change insert(VaultAccessRequest request) {
    return [request = std::move(request)](std::vector<VaultAccessRequest>& list) {
        list.insert(list.begin(), request);
        return true;
    };
}

TEST(VaultAccessRequestPoll, ReadsOnlyWhenTheFileChangedAndSeesItGo) {
    const testing::TempFolder folder("qm-poll");
    const auto file = folder.path() / "QuillmereCompanion" / "vault-access-requests.json";
    VaultAccessRequestPoll poll(file);

    EXPECT_EQ(poll.poll(), std::vector<VaultAccessRequest>{}); // first call: no file, empty
    EXPECT_EQ(poll.poll(), std::nullopt);

    const auto first = pending("first");
    VaultAccessRequest::modifyAll(insert(first), file);
    EXPECT_EQ(poll.poll(), std::vector<VaultAccessRequest>{first});
    EXPECT_EQ(poll.poll(), std::nullopt);

    // A change of the same size within the same clock tick still shows: every write is a new
    // file under the name.
    auto decided = first;
    VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            list[0].status = VaultAccessRequestStatus::denied;
            decided = list[0];
            return true;
        },
        file);
    EXPECT_EQ(poll.poll(), std::vector<VaultAccessRequest>{decided});

    // A change that reports nothing writes nothing, so the poll reads nothing.
    VaultAccessRequest::modifyAll([](std::vector<VaultAccessRequest>&) { return false; }, file);
    EXPECT_EQ(poll.poll(), std::nullopt);

    std::filesystem::remove(file);
    EXPECT_EQ(poll.poll(), std::vector<VaultAccessRequest>{});
    EXPECT_EQ(poll.poll(), std::nullopt);

    poll.reset();
    EXPECT_EQ(poll.poll(), std::vector<VaultAccessRequest>{});
}

} // namespace
} // namespace qm::vault
