// The broker against the real clients it must tell apart: Node's built-in fetch (a local tool)
// is let in; a page in a headless Chromium, served from another loopback port and under a
// rebinding host name, can queue nothing whatever way it sends.

#include "platform/process/Process.hpp"
#include "support/git/TempFolder.hpp"
#include "support/workspace_server/HttpWire.hpp"
#include "support/workspace_server/Socket.hpp"
#include "vault/VaultAccessRequest.hpp"
#include "vault/VaultRequestBroker.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Absolute paths, so the existence check before each test and the later start concern the same
// file. A missing client skips its test instead of failing it.
constexpr const char* nodeExecutable = "/usr/bin/node";
constexpr const char* javaExecutable = "/usr/bin/java";
constexpr const char* chromiumExecutable = "/usr/bin/chromium";

// A small HTTP server on a free loopback port: it serves one page, records every request and
// answers anything else 404 without CORS headers, as the broker does.
class PageServer {
public:
    // The thread starts serving inside the constructor, so it must also be initialised last: by
    // then the page, the listener, the mutex and the list exist. Port 0 lets the system choose a
    // free port, which port() then reports.
    explicit PageServer(std::string page = {})
        : page_(std::move(page))
        , listener_(testing::listenOnLoopback(0))
        , thread_([this](std::stop_token stop) { serve(stop); }) {}

    // Needs no lock, because this class does not change the listener's port once the thread runs.
    std::uint16_t port() const { return listener_.port; }

    // Returns a copy made under the lock. A reference would let the caller read the vector while
    // the serving thread appends to it.
    std::vector<testing::RecordedRequest> requests() const {
        const std::scoped_lock lock(mutex_);
        return requests_;
    }

    // Counts exact matches of the path over the server's whole life and for whatever method, so a
    // caller that loads several pages must compare with a growing number.
    std::size_t countOf(std::string_view path) const {
        const std::scoped_lock lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(requests_.begin(), requests_.end(),
                          [&](const auto& request) { return request.path == path; }));
    }

private:
    // Connections are handled one after another on a single thread. Waiting at most 100 ms for
    // each lets the loop notice a stop request soon, which the joining destructor of the jthread
    // depends on.
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            const auto socket = testing::acceptWithin(listener_.socket, 100);
            if (socket.get() < 0) {
                continue;
            }
            // A connection that sends no complete request within 5 seconds is given up and not
            // recorded, so an idle one cannot hold up the others for longer.
            const auto read = testing::wire::readRequest(socket.get(), stop, 5s);
            if (read.status != testing::wire::ReadStatus::complete) {
                continue;
            }
            {
                // Recorded before the answer goes out, so a client that has its answer is already
                // counted. The lock covers only the append, not the slower network write.
                const std::scoped_lock lock(mutex_);
                requests_.push_back(read.request);
            }
            testing::ScriptedAnswer answer;
            if (read.request.path == "/attack.html") {
                answer.body = page_;
                answer.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            } else if (read.request.path == "/done") {
                answer.body = "done";
            } else {
                // For the page's cross-origin JSON fetch the browser first asks permission with an
                // OPTIONS request. This refusal carries no CORS headers, so the POST itself is not
                // sent.
                answer = testing::ScriptedAnswer::json(404, R"({"ok":false})");
            }
            testing::wire::writeAnswer(socket.get(), answer);
        }
    }

    const std::string page_;
    testing::LoopbackListener listener_;
    mutable std::mutex mutex_;
    std::vector<testing::RecordedRequest> requests_;
    std::jthread thread_; // last: stopped before the members it uses go
};

class VaultBrokerClients : public ::testing::Test {
protected:
    // Each test gets its own broker on a port chosen by the system, which is known only after
    // start(). A failed assertion here keeps the test body from running, so port_ is not used
    // while it is still 0.
    void SetUp() override {
        broker_.emplace(VaultRequestBrokerOptions{.port = 0, .queueFile = queueFile_});
        broker_->start();
        ASSERT_TRUE(broker_->listeningPort().has_value());
        port_ = *broker_->listeningPort();
    }

    // Reads the file instead of asking the broker, so the tests judge what was really stored.
    std::vector<VaultAccessRequest> queued() const {
        return VaultAccessRequest::loadAll(queueFile_);
    }

    // Runs a client that prints "health <status> <body>" for GET /health and "request <status>
    // <body>" for its POST of Stripe by `requester`; both must be answered and the request
    // queued.
    void expectLetIn(const char* executable, std::vector<std::string> arguments,
                     const std::string& requester) const {
        // The client runs to its end first, with 120 seconds at most, and its printed lines are
        // examined afterwards. The function has to return void because ASSERT_EQ leaves it with a
        // plain return; such a failure ends this helper, not the calling test.
        process::Command command;
        command.executable = executable;
        command.arguments = std::move(arguments);
        command.workingDirectory = root_.path().string();
        command.environment = process::Environment::current();
        const auto completion = process::run(command, {.timeLimit = 120s, .stop = {}});
        EXPECT_TRUE(completion.succeeded()) << completion.standardOutput;
        EXPECT_THAT(completion.standardOutput,
                    ::testing::HasSubstr(
                        R"(health 200 {"ok":true,"service":"Quillmere Companion vault broker"})"));
        // The space after 202 ends the status. The body that follows is left open, unlike that of
        // the health answer, which is compared in full.
        EXPECT_THAT(completion.standardOutput, ::testing::HasSubstr("request 202 "));
        const auto list = queued();
        // Checked with ASSERT because front() on an empty list is undefined. Exactly one entry
        // also rules out that the health request or a repeated send queued something.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().itemTitle, "Stripe");
        EXPECT_EQ(list.front().requester, requester);
    }

    // Order matters: the queue path is built from the folder, and the broker, declared after both,
    // is destroyed before them, so it does not outlive the folder it writes to.
    qm::testing::TempFolder root_{"qm-broker-clients"};
    const fs::path queueFile_ = root_.path() / "vault-access-requests.json";
    std::optional<VaultRequestBroker> broker_;
    std::uint16_t port_ = 0;
};

TEST_F(VaultBrokerClients, NodesBuiltInFetchIsLetIn) {
    if (!fs::exists(nodeExecutable)) {
        GTEST_SKIP() << nodeExecutable << " is not installed (Debian package nodejs)";
    }
    const auto origin = "http://127.0.0.1:" + std::to_string(port_);
    // The adjacent literals join into a single line of JavaScript, so statements need their
    // semicolons and a line comment would swallow the rest. Failures are caught, printed and
    // turned into exit code 1, which puts the error text into the message of the failed check.
    const std::string script =
        "(async () => {"
        "  const health = await fetch('" +
        origin +
        "/health');"
        "  console.log('health', health.status, await health.text());"
        "  const queued = await fetch('" +
        origin +
        "/vault/request', {method: 'POST',"
        "    headers: {'Content-Type': 'application/json'},"
        "    body: JSON.stringify({itemTitle: 'Stripe', requester: 'node', reason: 'deploy'})});"
        "  console.log('request', queued.status, await queued.text());"
        "})().catch((error) => { console.log('error', error.message); process.exit(1); });";
    expectLetIn(nodeExecutable, {"-e", script}, "node");
}

// OpenJDK's clients open dual-stack IPv6 sockets: connecting to 127.0.0.1 they arrive from
// ::ffff:127.0.0.1. Both the old HttpURLConnection and HttpClient (which asks to upgrade to h2c)
// are let in.
TEST_F(VaultBrokerClients, JavasHttpClientsAreLetIn) {
    if (!fs::exists(javaExecutable)) {
        GTEST_SKIP() << javaExecutable
                     << " is not installed (Debian package openjdk-17-jre-headless)";
    }
    // The port arrives as the program's first argument, so the source needs no text spliced in.
    // The body gives no reason, unlike the one Node sends, so the expected 202 also covers a
    // request without one.
    const auto source = root_.write("BrokerClient.java", R"java(
import java.net.HttpURLConnection;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;

public class BrokerClient {
    public static void main(String[] arguments) throws Exception {
        String origin = "http://127.0.0.1:" + arguments[0];
        HttpURLConnection health =
            (HttpURLConnection) URI.create(origin + "/health").toURL().openConnection();
        System.out.println("health " + health.getResponseCode() + " "
            + new String(health.getInputStream().readAllBytes(), StandardCharsets.UTF_8));
        HttpRequest request = HttpRequest.newBuilder(URI.create(origin + "/vault/request"))
            .header("Content-Type", "application/json")
            .POST(HttpRequest.BodyPublishers.ofString(
                "{\"itemTitle\":\"Stripe\",\"requester\":\"java\"}"))
            .build();
        HttpResponse<String> queued =
            HttpClient.newHttpClient().send(request, HttpResponse.BodyHandlers.ofString());
        System.out.println("request " + queued.statusCode() + " " + queued.body());
    }
}
)java");
    // Compiled and run from its source file in one go.
    expectLetIn(javaExecutable, {source.string(), std::to_string(port_)}, "java");
}

// Runs a headless Chromium with a new empty profile on `url` until `finished` holds, Chromium
// ends, or 90 seconds pass; what ended it, for a message.
std::string runBrowserUntil(const std::string& url, const std::function<bool()>& finished) {
    // Declared before the thread that runs Chromium and so destroyed after the join: the folder
    // stays in place as long as the browser may write to it.
    const qm::testing::TempFolder profile("qm-chromium-profile");
    process::Command command;
    command.executable = chromiumExecutable;
    // The resolver rule sends rebind.test to the loopback address without asking DNS, so a page or
    // request under that name reaches the local servers while the browser still treats it as a
    // host of its own.
    command.arguments = {"--headless",
                         "--disable-gpu",
                         "--disable-quic",
                         "--no-first-run",
                         "--disable-background-networking",
                         "--disable-component-update",
                         "--disable-sync",
                         "--user-data-dir=" + profile.path().string(),
                         "--host-resolver-rules=MAP rebind.test 127.0.0.1"};
    // Chromium refuses to start as root with its sandbox on, which would otherwise stop the test
    // in containers that run as root.
    if (::geteuid() == 0) {
        command.arguments.emplace_back("--no-sandbox");
    }
    command.arguments.push_back(url);
    command.workingDirectory = profile.path().string();
    command.environment = process::Environment::current();

    std::stop_source stop;
    // Atomic because the waiting loop reads it while the browser thread sets it. The outcome
    // string is a plain one and may be read only after the join.
    std::atomic<bool> ended{false};
    std::string outcome = "stopped";
    std::thread browser([&] {
        // An exception that left the thread's function would end the whole test program. A
        // requested stop is the normal end and keeps the text "stopped"; other standard exceptions
        // become the outcome.
        try {
            const auto completion =
                process::run(command, {.timeLimit = 120s, .stop = stop.get_token()});
            outcome =
                "chromium exited with " +
                (completion.exitCode ? "code " + std::to_string(*completion.exitCode)
                                     : "signal " + std::to_string(completion.signal.value_or(0)));
        } catch (const process::ProcessStopped&) {
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        ended = true;
    });
    const auto started = std::chrono::steady_clock::now();
    // Looks every 50 ms, and stops looking early if Chromium has ended by itself. The 90 seconds
    // lie below the 120 given to the process, so a hanging page is normally ended from here.
    while (!finished() && !ended && std::chrono::steady_clock::now() - started < 90s) {
        std::this_thread::sleep_for(50ms);
    }
    // Has no effect if the process is already gone; otherwise it makes the run stop so that the
    // join can return.
    stop.request_stop();
    browser.join();
    return outcome;
}

// Every way a page can send a body without the reader's consent, against each target; the
// same page also sends them to a recording server (the control), which shows that the browser
// did send them.
std::string attackPage(const std::vector<std::string>& targets) {
    // Builds the inside of a JavaScript array: two targets a and b give 'a', 'b'. They go in
    // unescaped, so a target must contain no single quote, backslash or line break.
    std::string list;
    for (const auto& target : targets) {
        list += (list.empty() ? "'" : ", '") + target + "'";
    }
    // Targets are tried in turn and each wait is capped: three fetches and a form at 3 seconds and
    // 0.2 after the beacon make 12.2 per target. Four targets and the closing fetch come to about
    // 52 seconds, within the 90 allowed. The form joins its field's name and value with an equals
    // sign, which yields {"itemTitle":"Browser form","padding":"="}, valid JSON sent as plain
    // text. The fetch of /done is relative, so it reaches the server the page came from and marks
    // the end.
    return R"(<!doctype html><html><body><iframe name="sink"></iframe><script>
const targets = [)" +
           list +
           R"(];
const body = (how) => JSON.stringify({itemTitle: 'Browser ' + how, requester: 'page'});
const settle = (promise) => Promise.race([promise.catch(() => {}),
                                          new Promise((done) => setTimeout(done, 3000))]);
function formPost(url) {
  return new Promise((done) => {
    const form = document.createElement('form');
    form.method = 'POST';
    form.action = url;
    form.enctype = 'text/plain';
    form.target = 'sink';
    const field = document.createElement('input');
    field.name = '{"itemTitle":"Browser form","padding":"';
    field.value = '"}';
    form.appendChild(field);
    document.body.appendChild(form);
    document.querySelector('iframe').onload = done;
    form.submit();
    setTimeout(done, 3000);
  });
}
(async () => {
  for (const target of targets) {
    const url = target + '/vault/request';
    await settle(fetch(url, {method: 'POST', mode: 'cors',
                             headers: {'Content-Type': 'application/json'}, body: body('cors json')}));
    await settle(fetch(url, {method: 'POST', mode: 'cors',
                             headers: {'Content-Type': 'text/plain'}, body: body('cors text')}));
    await settle(fetch(url, {method: 'POST', mode: 'no-cors',
                             headers: {'Content-Type': 'text/plain'}, body: body('no-cors')}));
    try { navigator.sendBeacon(url, body('beacon')); } catch (error) {}
    await new Promise((done) => setTimeout(done, 200));
    await formPost(url);
  }
  await settle(fetch('/done'));
})();
</script></body></html>)";
}

TEST_F(VaultBrokerClients, APageInABrowserQueuesNothing) {
    // Started before the page server because its port becomes part of the page's text.
    PageServer control;
    const auto controlOrigin = "http://127.0.0.1:" + std::to_string(control.port());
    const auto brokerPort = std::to_string(port_);
    // The broker is addressed by three names for the same loopback port. Its port differs from the
    // page's, so even a page from rebind.test calling rebind.test is cross-origin.
    PageServer pages(attackPage({"http://127.0.0.1:" + brokerPort, "http://localhost:" + brokerPort,
                                 "http://rebind.test:" + brokerPort, controlOrigin}));
    const auto pagesPort = std::to_string(pages.port());
    const std::vector<std::string> urls{"http://127.0.0.1:" + pagesPort + "/attack.html",
                                        "http://rebind.test:" + pagesPort + "/attack.html"};

    if (!fs::exists(chromiumExecutable)) {
        GTEST_SKIP() << "chromium cannot start: " << chromiumExecutable
                     << " is not installed (Debian package chromium)";
    }
    // Headless Chromium opens one page per run.
    for (std::size_t index = 0; index < urls.size(); ++index) {
        // The count of /done runs on across both pages, so the first run waits for 1 and the
        // second for 2. Waiting for one or more would end the second run at once.
        const auto outcome =
            runBrowserUntil(urls[index], [&] { return pages.countOf("/done") > index; });
        // A browser that never fetched the page is taken as unable to run here, and the test is
        // skipped. Once a page has been fetched, an unfinished run is a failure, as the assertion
        // below demands.
        if (pages.countOf("/attack.html") == 0) {
            GTEST_SKIP() << "chromium cannot start: " << outcome;
        }
        ASSERT_GT(pages.countOf("/done"), index) << urls[index] << " did not finish: " << outcome;
    }

    // The browser sent its bodies: the control got the simple requests of both pages.
    std::size_t controlBodies = 0;
    // Counts only POSTs that carry a body with itemTitle, which leaves out the OPTIONS requests
    // sent ahead of the JSON fetch.
    for (const auto& request : control.requests()) {
        if (request.method == "POST" && request.body.find("itemTitle") != std::string::npos) {
            ++controlBodies;
        }
    }
    // Without this check an empty queue would prove nothing, since the browser might have sent
    // nothing at all. Of the five sends per target, the JSON fetch stops at its refused OPTIONS
    // request; the other four from two pages make at least 8.
    EXPECT_GE(controlBodies, 2u * 4u) << "cors text, no-cors, beacon and form from each page";
    // The streamed message is evaluated only when the check fails, that is when the list has an
    // entry, so front() is not called on an empty one.
    EXPECT_TRUE(queued().empty()) << queued().size()
                                  << " queued, the first: " << queued().front().itemTitle;
}

} // namespace
} // namespace qm::vault
