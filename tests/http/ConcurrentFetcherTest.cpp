#include "http/ConcurrentFetcher.h"
#include "HttpTestFixture.h"
#include "LoopbackSocket.h"
#include "TestCertificates.h"
#include "TinyProxy.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

FetchSettings directSettings() {
    FetchSettings settings;
    settings.kind = AccessKind::Direct;
    settings.limits = quickLimits();
    return settings;
}

int peakActive(const std::vector<RecordedRequest>& requests) {
    int peak = 0;
    for (const RecordedRequest& request : requests) {
        peak = std::max(peak, request.active);
    }
    return peak;
}

std::set<int> clientPorts(const std::vector<RecordedRequest>& requests) {
    std::set<int> ports;
    for (const RecordedRequest& request : requests) {
        ports.insert(request.clientPort);
    }
    return ports;
}

class ConcurrentFetcherTest : public LiveServerTest {
protected:
    // The quiet fetch of a client made with the same settings.
    static bool quietFetch(const std::string& target, const FetchSettings& settings,
                           DataBuffer& out) {
        VantrelHttpImpl client(settings.kind, settings.proxy.c_str());
        client.setLimits(settings.limits);
        client.setUsername(settings.username.c_str());
        client.setPassword(settings.password.c_str());
        client.setIgnoreCertErrors(settings.ignoreCertErrors);
        StringBuffer address(target.c_str());
        return client.fetch(address, out);
    }

    // Every target fetched at once; the results in the order of targets.
    static std::vector<std::pair<bool, std::string>>
    fetchAll(ConcurrentFetcher& fetcher, const std::vector<std::string>& targets,
             const FetchSettings& settings) {
        std::vector<int> tickets;
        for (const std::string& target : targets) {
            tickets.push_back(fetcher.add(target, settings));
        }
        std::vector<std::pair<bool, std::string>> results;
        for (int ticket : tickets) {
            DataBuffer out;
            const bool succeeded = fetcher.take(ticket, out);
            results.emplace_back(succeeded, bytesOf(out));
        }
        return results;
    }
};

// A server of its own, which no aborted request of another suite keeps
// busy: the number of requests it answers at once is what these tests count.
class ConcurrencyLimitTest : public ConcurrentFetcherTest {};

// Targets whose outcome covers every rule of the quiet fetch: the success
// rule, redirects and their limit, the size cap, the stall guard, broken
// answers, and requests that cannot be made.
std::vector<std::string> quietFetchCases(const std::string& origin) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(findFreeLoopbackPort());
    return {
        origin + "/_/r?body=hello&type=text/plain",
        origin + "/_/r?status=404&body=missing",
        origin + "/_/r?status=500",
        origin + "/_/r?body=",
        origin + "/_/r?status=302&body=redirect+body&redirect=/_/r%3Fbody%3D",
        origin + "/_/chain/3",
        origin + "/_/chain/2?code=301",
        origin + "/_/chain/2?code=303",
        origin + "/_/chain/2?code=307",
        origin + "/_/chain/2?code=308",
        origin + "/_/chain/3?relative=1",
        origin + "/_/chain/2?scheme_relative=1",
        origin + "/_/chain/10",
        origin + "/_/chain/11",
        origin + "/_/loop",
        origin + "/_/r?status=302",
        origin + "/_/r?status=302&redirect=ftp://127.0.0.1/x",
        origin + "/_/r?status=300&redirect=/_/echo",
        origin + "/_/r?body_size=100000",
        origin + "/_/r?body_size=100001",
        origin + "/_/r?body_size=200000&length=chunked",
        origin + "/_/r?body_size=5000&stall_after=100&stall_ms=3000",
        origin + "/_/r?body_size=8&trickle_ms=100",
        origin + "/_/r?body_size=50&close_after=10",
        origin + "/_/r?body=chunky&length=chunked",
        origin + "/_/r?body=unframed&length=none",
        origin + "/_/r?drop=1",
        origin + "/_/echo#fragment",
        origin + "/a%20b/../_/r?body=dotted",
        closed + "/refused",
        "ftp://127.0.0.1/file",
        "file:///etc/hostname",
        "http://[::1",
        "",
    };
}

TEST_F(ConcurrentFetcherTest, EachGetEndsAsTheQuietFetchEnds) {
    const std::vector<std::string> targets = quietFetchCases(server().origin());
    const FetchSettings settings = directSettings();
    ConcurrentFetcher fetcher;
    const auto results = fetchAll(fetcher, targets, settings);
    for (size_t i = 0; i < targets.size(); ++i) {
        DataBuffer out;
        const bool expected = quietFetch(targets[i], settings, out);
        EXPECT_EQ(results[i].first, expected) << targets[i];
        EXPECT_EQ(results[i].second, expected ? bytesOf(out) : "") << targets[i];
    }
    EXPECT_EQ(fetcher.active(), 0);
}

TEST_F(ConcurrentFetcherTest, TheRequestIsTheQuietFetchsRequest) {
    FetchSettings settings = directSettings();
    settings.username = "reader";
    settings.password = "s3cret";
    const std::string target = url("/_/r?body=same");
    DataBuffer quiet;
    ASSERT_TRUE(quietFetch(target, settings, quiet));
    ConcurrentFetcher fetcher;
    DataBuffer fetched;
    ASSERT_TRUE(fetcher.take(fetcher.add(target, settings), fetched));
    const std::vector<RecordedRequest> requests = server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, requests[0].method);
    EXPECT_EQ(requests[1].target, requests[0].target);
    EXPECT_EQ(requests[1].headers, requests[0].headers);
    EXPECT_EQ(requests[1].header("User-Agent"),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; Q312461)");
    EXPECT_EQ(requests[1].header("Authorization"), "Basic cmVhZGVyOnMzY3JldA==");
}

TEST_F(ConcurrentFetcherTest, CredentialsGoOnlyToTheOriginFirstAsked) {
    TestServer other;
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    FetchSettings settings = directSettings();
    settings.username = "reader";
    settings.password = "s3cret";
    ConcurrentFetcher fetcher;
    DataBuffer out;
    // Away to the other port and back again.
    const std::string back = urlEncode(url("/_/r?body=home"));
    const std::string away = urlEncode(other.url("/_/r?status=302&redirect=" + back));
    ASSERT_TRUE(fetcher.take(fetcher.add(url("/_/r?status=307&redirect=" + away), settings), out));
    EXPECT_EQ(bytesOf(out), "home");
    const std::vector<RecordedRequest> here = server().requests();
    ASSERT_EQ(here.size(), 2u);
    EXPECT_TRUE(here[0].hasHeader("Authorization"));
    EXPECT_TRUE(here[1].hasHeader("Authorization"));
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));
}

TEST_F(ConcurrencyLimitTest, SixRunAtOnceAgainstOneHost) {
    ConcurrentFetcher fetcher;
    std::vector<std::string> targets;
    for (int i = 0; i < 20; ++i) {
        targets.push_back(url("/_/r?delay_ms=300&body=" + std::to_string(i)));
    }
    const auto results = fetchAll(fetcher, targets, directSettings());
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_TRUE(results[i].first);
        EXPECT_EQ(results[i].second, std::to_string(i));
    }
    EXPECT_EQ(peakActive(server().requests()), ConcurrentFetcher::kDefaultMaxPerHost);
    EXPECT_EQ(fetcher.peakActive(), ConcurrentFetcher::kDefaultMaxPerHost);
}

TEST_F(ConcurrencyLimitTest, TheLimitInAllHoldsBelowThePerHostLimit) {
    ConcurrentFetcher fetcher(3);
    std::vector<std::string> targets;
    for (int i = 0; i < 9; ++i) {
        targets.push_back(url("/_/r?delay_ms=300&body=" + std::to_string(i)));
    }
    for (const auto& result : fetchAll(fetcher, targets, directSettings())) {
        EXPECT_TRUE(result.first);
    }
    EXPECT_EQ(peakActive(server().requests()), 3);
}

TEST_F(ConcurrencyLimitTest, EachHostHasItsOwnSix) {
    TestServer other;
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    ConcurrentFetcher fetcher;
    std::vector<std::string> targets;
    for (int i = 0; i < 10; ++i) {
        targets.push_back(url("/_/r?delay_ms=300&body=a"));
        targets.push_back(other.url("/_/r?delay_ms=300&body=b"));
    }
    for (const auto& result : fetchAll(fetcher, targets, directSettings())) {
        EXPECT_TRUE(result.first);
    }
    EXPECT_EQ(peakActive(server().requests()), 6);
    EXPECT_EQ(peakActive(other.requests()), 6);
    EXPECT_EQ(fetcher.peakActive(), 12);
}

TEST_F(ConcurrencyLimitTest, ConnectionsAreUsedAgain) {
    ConcurrentFetcher fetcher;
    std::vector<std::string> targets(30, url("/_/r?body=again"));
    for (const auto& result : fetchAll(fetcher, targets, directSettings())) {
        EXPECT_TRUE(result.first);
    }
    const std::set<int> first = clientPorts(server().requests());
    EXPECT_LE(first.size(), 6u);
    server().clearRequests();
    // A later batch goes over the connections already open.
    fetchAll(fetcher, std::vector<std::string>(6, url("/_/r?body=later")), directSettings());
    for (int port : clientPorts(server().requests())) {
        EXPECT_EQ(first.count(port), 1u) << port;
    }
}

TEST_F(ConcurrencyLimitTest, RedirectsCountAgainstTheHostTheyGoTo) {
    TestServer other;
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    ConcurrentFetcher fetcher;
    std::vector<std::string> targets;
    for (int i = 0; i < 12; ++i) {
        targets.push_back(
            url("/_/r?status=302&redirect=" + urlEncode(other.url("/_/r?delay_ms=300&body=x"))));
    }
    for (const auto& result : fetchAll(fetcher, targets, directSettings())) {
        EXPECT_TRUE(result.first);
        EXPECT_EQ(result.second, "x");
    }
    EXPECT_EQ(peakActive(other.requests()), 6);
}

TEST_F(ConcurrentFetcherTest, ACancelledGetIsDroppedAndTheRestGoOn) {
    ConcurrentFetcher fetcher;
    const int slow = fetcher.add(url("/_/r?delay_ms=3000&body=slow"), directSettings());
    const int quick = fetcher.add(url("/_/r?body=quick"), directSettings());
    DataBuffer out;
    ASSERT_TRUE(fetcher.take(quick, out));
    EXPECT_EQ(bytesOf(out), "quick");
    fetcher.cancel(slow);
    EXPECT_EQ(fetcher.active(), 0);
    DataBuffer none;
    EXPECT_FALSE(fetcher.take(slow, none));
    EXPECT_FALSE(fetcher.take(12345, none));
    EXPECT_EQ(none.getData(), nullptr);
}

TEST_F(ConcurrentFetcherTest, RunEndsEveryGetAndTakeHandsThemOver) {
    ConcurrentFetcher fetcher(4);
    std::vector<int> tickets;
    for (int i = 0; i < 8; ++i) {
        tickets.push_back(fetcher.add(url("/_/r?body=" + std::to_string(i)), directSettings()));
    }
    fetcher.run();
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(fetcher.finished(tickets[i]));
        DataBuffer out;
        EXPECT_TRUE(fetcher.take(tickets[i], out));
        EXPECT_EQ(bytesOf(out), std::to_string(i));
        EXPECT_FALSE(fetcher.finished(tickets[i]));
    }
}

TEST_F(ConcurrentFetcherTest, ASilentServerTimesOutWithoutHoldingUpTheOthers) {
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    ConcurrentFetcher fetcher;
    const int stuck =
        fetcher.add("http://127.0.0.1:" + std::to_string(silent.port()) + "/", directSettings());
    const int fine = fetcher.add(url("/_/r?body=fine"), directSettings());
    DataBuffer out;
    ASSERT_TRUE(fetcher.take(fine, out));
    EXPECT_FALSE(fetcher.finished(stuck));
    DataBuffer none;
    EXPECT_FALSE(fetcher.take(stuck, none));
}

TEST_F(ConcurrentFetcherTest, PreconfiguredAccessReadsTheEnvironmentAndDirectDoesNot) {
    // The test server answers a request in proxy form for any host.
    m_environment.set("http_proxy", server().origin());
    const std::string unreachable = "http://127.0.0.1:1/_/r?body=proxied";
    FetchSettings preconfigured = directSettings();
    preconfigured.kind = AccessKind::Preconfigured;
    ConcurrentFetcher fetcher;
    DataBuffer out;
    ASSERT_TRUE(fetcher.take(fetcher.add(unreachable, preconfigured), out));
    EXPECT_EQ(bytesOf(out), "proxied");
    DataBuffer none;
    EXPECT_FALSE(fetcher.take(fetcher.add(unreachable, directSettings()), none));
}

TEST_F(ConcurrentFetcherTest, TheNamedProxyCarriesTheRequests) {
    TinyProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.start(&error)) << error;
    FetchSettings settings = directSettings();
    settings.kind = AccessKind::NamedProxy;
    settings.proxy = proxy.address();
    ConcurrentFetcher fetcher;
    std::vector<std::string> targets(8, url("/_/r?body=via"));
    for (const auto& result : fetchAll(fetcher, targets, settings)) {
        EXPECT_TRUE(result.first);
        EXPECT_EQ(result.second, "via");
    }
    const std::vector<RecordedRequest> requests = server().requests();
    ASSERT_EQ(requests.size(), 8u);
    for (const RecordedRequest& request : requests) {
        EXPECT_THAT(request.header("Via"), HasSubstr("tinyproxy"));
    }
}

class ConcurrentHttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const TestCertificates* certificates = TestCertificates::get(&s_error);
        if (certificates == nullptr) {
            return;
        }
        s_secure = std::make_unique<TestServer>(
            TestServerOptions{"", "", certificates->serverCert, certificates->serverKey});
        if (!s_secure->start(&s_error)) {
            s_secure.reset();
        }
    }
    static void TearDownTestSuite() { s_secure.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_secure) << s_error;
        m_environment.clearProxies();
        m_environment.unset("CURL_CA_BUNDLE");
        s_secure->clearRequests();
    }

    static inline std::unique_ptr<TestServer> s_secure;
    static inline std::string s_error;
    ScopedEnvironment m_environment;
};

TEST_F(ConcurrentHttpsTest, CertificatesAreVerifiedUnlessTheUserRelaxesThem) {
    const std::string target = s_secure->url("/_/r?body=secret");
    ConcurrentFetcher fetcher;
    DataBuffer refused;
    EXPECT_FALSE(fetcher.take(fetcher.add(target, directSettings()), refused));
    FetchSettings relaxed = directSettings();
    relaxed.ignoreCertErrors = true;
    DataBuffer accepted;
    ASSERT_TRUE(fetcher.take(fetcher.add(target, relaxed), accepted));
    EXPECT_EQ(bytesOf(accepted), "secret");
}

TEST_F(ConcurrentHttpsTest, TlsConnectionsAreUsedAgain) {
    m_environment.set("CURL_CA_BUNDLE", TestCertificates::get()->caFile);
    ConcurrentFetcher fetcher;
    std::vector<int> tickets;
    for (int i = 0; i < 24; ++i) {
        tickets.push_back(
            fetcher.add(s_secure->url("/_/r?body=" + std::to_string(i)), directSettings()));
    }
    for (int i = 0; i < 24; ++i) {
        DataBuffer out;
        ASSERT_TRUE(fetcher.take(tickets[i], out)) << i;
        EXPECT_EQ(bytesOf(out), std::to_string(i));
    }
    EXPECT_LE(clientPorts(s_secure->requests()).size(), 6u);
}

TEST_F(ConcurrentHttpsTest, TheVersionOfTheAnswerIsKeptUntilTheGetIsTaken) {
    m_environment.set("CURL_CA_BUNDLE", TestCertificates::get()->caFile);
    ConcurrentFetcher fetcher;
    // The server speaks HTTP/1.1 only.
    const int answered = fetcher.add(s_secure->url("/_/r?body=one"), directSettings());
    const int refused = fetcher.add(
        "http://127.0.0.1:" + std::to_string(findFreeLoopbackPort()) + "/", directSettings());
    fetcher.run();
    EXPECT_EQ(fetcher.httpVersion(answered), CURL_HTTP_VERSION_1_1);
    EXPECT_EQ(fetcher.httpVersion(refused), 0);
    DataBuffer out;
    ASSERT_TRUE(fetcher.take(answered, out));
    EXPECT_EQ(fetcher.httpVersion(answered), 0);
    EXPECT_EQ(fetcher.httpVersion(12345), 0);
}

} // namespace
