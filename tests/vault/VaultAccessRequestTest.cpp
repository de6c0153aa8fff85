/*
 * Checks the stored form of vault access requests and the queue file that holds them. The JSON
 * tests pin the written text and what decoding refuses. The queue tests run changes through
 * modifyAll on a file in a temporary folder, then compare its result with what loadAll reads back
 * and with the raw bytes on disk. A change is a callback that edits the list in place and returns
 * whether it altered anything, and that answer decides whether a write follows. The later tests
 * fork children, hold locks or start threads to show that a failed write or a competing writer
 * costs no entry.
 */
#include "vault/VaultAccessRequest.hpp"

#include "platform/files/Files.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;

using Status = VaultAccessRequestStatus;

// The random id makes two requests with the same title unequal, so comparing whole lists also
// proves which request survived. The default date ends in .25, which a double holds exactly, so it
// compares equal after a trip through the file.
VaultAccessRequest makeRequest(std::string title, double createdAt = 756000000.25) {
    return {Uuid::random(),  std::move(title),
            "Codex",         "Needed by an AI coding assistant.",
            Status::pending, time::LocalDate{createdAt},
            std::nullopt};
}

// The closure owns its copy of the request and copies it again into the list, so the caller's
// object stays usable for the later comparison. Returning true reports the list as altered,
// without which modifyAll writes nothing.
VaultAccessRequest::Change insertAtFront(VaultAccessRequest request) {
    return [request = std::move(request)](std::vector<VaultAccessRequest>& list) {
        list.insert(list.begin(), request);
        return true;
    };
}

// Keeps the list's order and any duplicates; the concurrency tests put the result into a set to
// count distinct titles.
std::vector<std::string> titlesOf(const std::vector<VaultAccessRequest>& list) {
    std::vector<std::string> titles;
    for (const auto& request : list) {
        titles.push_back(request.itemTitle);
    }
    return titles;
}

// Files beside the queue whose name starts with `prefix`.
std::vector<fs::path> filesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    // The iterator throws if the folder does not exist and gives entries in no fixed order.
    // Callers therefore check that exactly one file was found before they take the front one.
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(VaultAccessRequestJson, WritesTheExactFormAndReadsItBack) {
    VaultAccessRequest request{*Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                               "GitHub token",
                               "Codex",
                               "deploy",
                               Status::pending,
                               time::LocalDate{756123456.78901231},
                               std::nullopt};
    // The text is compared byte for byte, so it fixes the key order, the upper-case id and the
    // absence of resolvedAt while there is none. Doubles near 756 million lie about 0.00000012
    // apart, so the last digit of 756123456.78901231 is below their resolution and the date is
    // written as 756123456.7890123.
    EXPECT_EQ(json::dump(request.toJson()),
              R"({"createdAt":756123456.7890123,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
              R"("itemTitle":"GitHub token","reason":"deploy","requester":"Codex",)"
              R"("status":"Pending"})");
    EXPECT_EQ(json::decode<VaultAccessRequest>(request.toJson()), request);

    // Second round with a decided request: the status is written as its display text, and
    // resolvedAt now appears and has to survive decoding.
    request.status = Status::approvedFilled;
    request.resolvedAt = time::LocalDate{756123999.5};
    const auto written = request.toJson();
    EXPECT_EQ(written.at("status"), "Approved and filled");
    EXPECT_EQ(written.at("resolvedAt"), 756123999.5);
    EXPECT_EQ(json::decode<VaultAccessRequest>(written), request);
}

TEST(VaultAccessRequestJson, ReadsEveryStatusLowerCaseIdsIntegerDatesAndIgnoresUnknownKeys) {
    const std::vector<std::pair<std::string, Status>> statuses{
        {"Pending", Status::pending},
        {"Approved and filled", Status::approvedFilled},
        {"Approved and copied", Status::approvedCopied},
        {"Denied", Status::denied},
    };
    for (const auto& [raw, status] : statuses) {
        // Each round splices one raw status into otherwise equal text. The lower-case id must come
        // back in upper case, the date without a fraction must become 700000000.0, and the unknown
        // key with an array value must not disturb the decoding.
        const auto read = json::decodeText<VaultAccessRequest>(
            R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","itemTitle":"t","requester":"r",)"
            R"("reason":"","status":")" +
            raw + R"(","createdAt":700000000,"extra":[1]})");
        EXPECT_EQ(read.status, status) << raw;
        EXPECT_EQ(read.id.string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        EXPECT_EQ(read.createdAt.secondsSince2001, 700000000.0);
        EXPECT_FALSE(read.resolvedAt.has_value());
    }
}

// Each text has one defect and is otherwise complete, so a throw can be put down to that defect.
// The case with the date as text spells out its fields because the shared part already contains a
// numeric createdAt.
TEST(VaultAccessRequestJson, RefusesEntriesThatAreNotWhole) {
    const std::string id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    const std::string rest = R"("itemTitle":"t","requester":"r","reason":"x","createdAt":1)";
    const std::vector<std::string> broken{
        "{" + id + "," + rest + "}",                                // no status
        "{" + id + "," + rest + R"(,"status":"Maybe"})",            // unknown status
        "{" + id + "," + rest + R"(,"status":"pending"})",          // raw values are exact
        R"({"id":"not-a-uuid",)" + rest + R"(,"status":"Denied"})", // id
        "{" + id + R"(,"itemTitle":"t","requester":"r","reason":"x","createdAt":"1",)" +
            R"("status":"Denied"})",                                          // date as text
        "{" + id + "," + rest + R"(,"status":"Denied","resolvedAt":"soon"})", // bad resolvedAt
    };
    for (const auto& text : broken) {
        EXPECT_THROW(json::decodeText<VaultAccessRequest>(text), json::DecodeError) << text;
    }
}

TEST(VaultAccessRequestLocation, LiesInTheDataHome) {
    const char* previous = std::getenv("XDG_DATA_HOME");
    // Copied into a string before setenv runs, because the pointer from getenv may no longer hold
    // the old value afterwards.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(VaultAccessRequest::requestQueueURL(),
              fs::path("/data/home/QuillmereCompanion/vault-access-requests.json"));
    // An unset variable and an empty one are different states: the null pointer remembers the
    // first, so the variable is removed again instead of being left empty for later tests in this
    // process.
    if (previous != nullptr) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

class VaultAccessRequestQueue : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it, and members are initialised in
    // declaration order. The paths are only computed: the fixture does not create the queue's
    // folder, so a test that starts with modifyAll also covers making it.
    qm::testing::TempFolder root_{"qm-vault"};
    const fs::path folder_ = root_.path() / "QuillmereCompanion";
    const fs::path file_ = folder_ / "vault-access-requests.json";
};

TEST_F(VaultAccessRequestQueue, FirstChangeCreatesAnOwnerOnlyFileThatReadsBack) {
    EXPECT_TRUE(VaultAccessRequest::loadAll(file_).empty());

    const auto request = makeRequest("AWS key");
    // With a mask of 0 the process removes no permission bits, so the 0600 checked below has to
    // come from the queue's own code and not from the environment of the test run. The old mask is
    // put back before any check.
    const auto previousMask = ::umask(0);
    const auto result = VaultAccessRequest::modifyAll(insertAtFront(request), file_);
    ::umask(previousMask);

    EXPECT_TRUE(result.altered);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.requests, std::vector{request});
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    // 07777 drops the file type from st_mode and keeps the permission, setuid, setgid and sticky
    // bits, so an extra bit of those kinds fails too.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(VaultAccessRequest::loadAll(file_), std::vector{request});
    // resolvedAt is left out while absent.
    EXPECT_EQ(files::readFile(file_).find("resolvedAt"), std::string::npos);
}

// The list is cut by position. Fifty entries plus one at the front make 51, so "old 49" at the end
// goes and "old 48" becomes the last. All of them are pending and carry the same date, so neither
// status nor createdAt can decide what is dropped.
TEST_F(VaultAccessRequestQueue, KeepsTheNewestFiftyEvenWhenTheOldestIsPending) {
    std::vector<VaultAccessRequest> list;
    for (int index = 0; index < 50; ++index) {
        list.push_back(makeRequest("old " + std::to_string(index)));
    }
    ASSERT_TRUE(VaultAccessRequest::saveAll(list, file_));

    const auto result = VaultAccessRequest::modifyAll(insertAtFront(makeRequest("new")), file_);

    ASSERT_EQ(result.requests.size(), 50u);
    EXPECT_EQ(result.requests.front().itemTitle, "new");
    EXPECT_EQ(result.requests.back().itemTitle, "old 48");
    // The result must equal the file, which shows that the cut list is the one written and not
    // merely the one returned.
    EXPECT_EQ(VaultAccessRequest::loadAll(file_), result.requests);
}

TEST_F(VaultAccessRequestQueue, AnUnreadableEntryKeepsTheOthersAndTheFileIsKeptAside) {
    const auto first = makeRequest("first");
    const auto third = makeRequest("third");
    // Two good entries surround two bad ones of different kinds: an object whose status is
    // unknown, and a bare number that is no object at all. Reading must skip both and keep the
    // order of the rest.
    auto damaged = json::Value::array();
    damaged.push_back(first.toJson());
    auto unknown = makeRequest("second").toJson();
    unknown["status"] = "Escalated";
    damaged.push_back(unknown);
    damaged.push_back(json::Value(5));
    damaged.push_back(third.toJson());
    const auto original = json::dump(damaged);
    root_.write("QuillmereCompanion/vault-access-requests.json", original);

    EXPECT_EQ(VaultAccessRequest::loadAll(file_), (std::vector{first, third}));

    const auto added = makeRequest("added");
    // This write would lose the two unreadable entries for good, since the new list contains only
    // what could be decoded. That is why the former bytes must turn up unchanged in a file beside
    // the queue.
    const auto result = VaultAccessRequest::modifyAll(insertAtFront(added), file_);
    EXPECT_TRUE(result.written);
    EXPECT_EQ(VaultAccessRequest::loadAll(file_), (std::vector{added, first, third}));
    const auto aside = filesStartingWith(folder_, "vault-access-requests.json.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(files::readFile(aside.front()), original);
}

TEST_F(VaultAccessRequestQueue, AFileThatIsNotAListIsMovedAsideBeforeItIsReplaced) {
    // Three ways to fail as a whole: text that does not parse, valid JSON whose top level is an
    // object, and an array containing the byte 0xFF, which never occurs in UTF-8.
    for (const std::string original : {"not json", R"({"requests":[]})", "[1,\xff]"}) {
        // Clears the file set aside in the round before, otherwise the count of exactly one below
        // would fail from the second round on.
        fs::remove_all(folder_);
        root_.write("QuillmereCompanion/vault-access-requests.json", original);
        EXPECT_TRUE(VaultAccessRequest::loadAll(file_).empty());

        const auto added = makeRequest("added");
        EXPECT_TRUE(VaultAccessRequest::modifyAll(insertAtFront(added), file_).written);
        EXPECT_EQ(VaultAccessRequest::loadAll(file_), std::vector{added});
        const auto aside = filesStartingWith(folder_, "vault-access-requests.json.unreadable-");
        ASSERT_EQ(aside.size(), 1u) << original;
        EXPECT_EQ(files::readFile(aside.front()), original);
    }
}

// Guards the order of steps in a change: if the unreadable file were moved away before the new one
// was safely written, a failed write would leave no queue under the name. The limits are set in a
// forked child because they would otherwise stay with the test process.
TEST_F(VaultAccessRequestQueue, AFailedWriteLeavesAnUnreadableFileInPlace) {
    const auto kept = makeRequest("kept");
    auto damaged = json::Value::array();
    damaged.push_back(kept.toJson());
    damaged.push_back(json::Value("not an entry"));
    const auto original = json::dump(damaged);
    root_.write("QuillmereCompanion/vault-access-requests.json", original);

    // A child whose files may not grow past the original's size: the replacing write fails.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, so it ends with _exit and passes its
    // finding on as the exit code: 0 if the change reported failure. Ignoring SIGXFSZ matters
    // because the signal's default action kills the process, whereas an ignored one makes the
    // write return an error.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit equals the old file's size. The new list replaces the short text "not an
        // entry" with a whole request, so it is longer and cannot fit.
        const rlimit limit{original.size(), original.size()};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto result =
            VaultAccessRequest::modifyAll(insertAtFront(makeRequest("lost")), file_);
        ::_exit(result.failed() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, hence the WIFEXITED check first. A
    // child killed by a signal fails here as well.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";

    EXPECT_EQ(files::readFile(file_), original);
    EXPECT_TRUE(filesStartingWith(folder_, "vault-access-requests.json.unreadable-").empty());

    // The next change that can write keeps the readable entry and sets the file aside once.
    const auto added = makeRequest("added");
    EXPECT_TRUE(VaultAccessRequest::modifyAll(insertAtFront(added), file_).written);
    EXPECT_EQ(VaultAccessRequest::loadAll(file_), (std::vector{added, kept}));
    const auto aside = filesStartingWith(folder_, "vault-access-requests.json.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(files::readFile(aside.front()), original);
}

TEST_F(VaultAccessRequestQueue, AChangeThatAltersNothingWritesNothing) {
    const auto kept = makeRequest("kept");
    ASSERT_TRUE(VaultAccessRequest::saveAll({kept}, file_));
    const auto before = files::readFile(file_);
    // The file is dated an hour back so that even an immediate rewrite with the same bytes would
    // show as a newer time. The stamp is then read back from the file, because the file system may
    // store the time more coarsely than the clock gives it.
    fs::last_write_time(file_, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto stamp = fs::last_write_time(file_);

    // A decision on a request that has meanwhile dropped out of the file.
    const auto absent = Uuid::random();
    // The callback searches by id and reports true only on a match. With a random id it finds
    // none, returns false, and the list comes back as it was read.
    const auto result = VaultAccessRequest::modifyAll(
        [&](std::vector<VaultAccessRequest>& list) {
            bool altered = false;
            for (auto& request : list) {
                if (request.id == absent) {
                    request.status = Status::denied;
                    altered = true;
                }
            }
            return altered;
        },
        file_);

    EXPECT_FALSE(result.altered);
    EXPECT_FALSE(result.written);
    EXPECT_FALSE(result.failed());
    EXPECT_EQ(result.requests, std::vector{kept});
    EXPECT_EQ(files::readFile(file_), before);
    EXPECT_EQ(fs::last_write_time(file_), stamp);
}

TEST_F(VaultAccessRequestQueue, AFailedWriteIsReportedAndShowsTheIntendedList) {
    // A file where the folder should be: neither the folder nor the queue can be made.
    root_.write("blocked");
    // The path runs through a regular file, which stops the write even for root, whom permission
    // bits would not stop.
    const auto file = root_.path() / "blocked" / "vault-access-requests.json";
    const auto added = makeRequest("added");

    EXPECT_FALSE(VaultAccessRequest::saveAll({added}, file));
    const auto result = VaultAccessRequest::modifyAll(insertAtFront(added), file);

    EXPECT_TRUE(result.altered);
    EXPECT_FALSE(result.written);
    EXPECT_TRUE(result.failed());
    // The caller still gets the list as it should have become, so the result alone does not show
    // that the file lacks it; failed() does.
    EXPECT_EQ(result.requests, std::vector{added});
}

TEST_F(VaultAccessRequestQueue, ThreadsChangingAtOnceLoseNothing) {
    constexpr int threads = 5;
    constexpr int perThread = 10; // 50 in all: the limit drops none
    {
        // The jthreads join when this vector leaves the inner block, so the file is read only
        // after the last change.
        std::vector<std::jthread> writers;
        for (int thread = 0; thread < threads; ++thread) {
            // The thread number is captured by value because the loop variable changes while
            // earlier writers still run. It gives titles such as "3/7" that no other writer uses.
            writers.emplace_back([this, thread] {
                for (int index = 0; index < perThread; ++index) {
                    VaultAccessRequest::modifyAll(
                        insertAtFront(
                            makeRequest(std::to_string(thread) + "/" + std::to_string(index))),
                        file_);
                }
            });
        }
    }
    const auto titles = titlesOf(VaultAccessRequest::loadAll(file_));
    // If two writers read the same list and both wrote, one title would be missing. Counting
    // distinct titles expects 5 times 10, that is 50.
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(),
              static_cast<std::size_t>(threads * perThread));
}

TEST_F(VaultAccessRequestQueue, AChangeWaitsForAnotherInstancesLockAWhileThenWritesNothing) {
    // This first change also has to leave the lock file behind: the open below has no O_CREAT and
    // would fail without it.
    ASSERT_TRUE(VaultAccessRequest::modifyAll(insertAtFront(makeRequest("first")), file_).written);
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go during the wait" : "held past it");
        const auto before = files::readFile(file_);
        // Another instance's lock: an open file of its own.
        const int held = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // flock belongs to the open file description, not to the process, so this separate open
        // shuts out modifyAll even though both run in the same process.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        // Closing the descriptor releases the lock. A release after 300 ms must fall within the
        // wait of modifyAll and one after 3000 ms must come too late, so the wait has to end
        // between the two. The checks that can leave the test come before this thread starts,
        // since destroying a joinable thread ends the program.
        std::thread holder([&] {
            std::this_thread::sleep_for(letGo ? std::chrono::milliseconds(300)
                                              : std::chrono::milliseconds(3000));
            ::close(held);
        });
        const auto result =
            VaultAccessRequest::modifyAll(insertAtFront(makeRequest("second")), file_);
        // Joined within the round because the thread uses this round's variables by reference, and
        // so that the lock is gone before the next round takes it.
        holder.join();
        EXPECT_EQ(result.written, letGo);
        EXPECT_EQ(files::readFile(file_) != before, letGo);
    }
}

TEST_F(VaultAccessRequestQueue, TwoProcessesChangingAtOnceLoseNothing) {
    constexpr int perProcess = 25;
    const auto insertMany = [this](const std::string& prefix) {
        for (int index = 0; index < perProcess; ++index) {
            VaultAccessRequest::modifyAll(
                insertAtFront(makeRequest(prefix + std::to_string(index))), file_);
        }
    };
    // Made before the fork so that both processes find the folder in place and compete only for
    // the file.
    files::createFolders(folder_);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        insertMany("child ");
        ::_exit(0);
    }
    // Parent and child insert at the same time, 25 each, which together just reach the limit of
    // 50. The prefixes keep titles such as "child 3" and "parent 3" apart in the set.
    insertMany("parent ");
    int status = 0;
    // Reading the file before the child has ended could miss its last entries.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto titles = titlesOf(VaultAccessRequest::loadAll(file_));
    EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(),
              static_cast<std::size_t>(2 * perProcess));
}

} // namespace
} // namespace qm::vault
