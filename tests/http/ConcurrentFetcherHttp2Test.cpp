#include "Http2Server.h"
#include "HttpTestFixture.h"
#include "TestCertificates.h"
#include "http/ConcurrentFetcher.h"

#include <gmock/gmock.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::Pair;

FetchSettings directSettings() {
    FetchSettings settings;
    settings.kind = AccessKind::Direct;
    settings.limits = quickLimits();
    return settings;
}

// Bytes that no layer could pass on unchanged by accident: every byte
// value, in an order that does not repeat within a frame.
std::string patternedBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

std::string everyByteValue() {
    std::string bytes;
    for (int round = 0; round < 40; ++round) {
        for (int value = 0; value < 256; ++value) {
            bytes.push_back(static_cast<char>(value));
        }
    }
    return bytes;
}

// A server that offers nothing but HTTP/2, with the test CA trusted and no
// proxy from the environment.
class ConcurrentFetcherHttp2Test : public ::testing::Test {
protected:
    static constexpr int kManyFiles = 24;

    void SetUp() override {
        if (Http2Server::program().empty()) {
            GTEST_SKIP() << "nghttpd (Debian's nghttp2-server, see scripts/install-deps) is not "
                            "installed";
        }
        std::string error;
        const TestCertificates* certificates = TestCertificates::get(&error);
        ASSERT_NE(certificates, nullptr) << error;
        m_environment.clearProxies();
        m_environment.unset("SSL_CERT_FILE");
        m_environment.unset("SSL_CERT_DIR");
        m_environment.set("CURL_CA_BUNDLE", certificates->caFile);
        m_server.addFile("page.html", "<html><body>over two</body></html>\n");
        m_server.addFile("bytes.bin", everyByteValue());
        m_server.addFile("cap.bin", patternedBytes(quickLimits().maxBodyBytes, 1));
        m_server.addFile("over.bin", patternedBytes(quickLimits().maxBodyBytes + 1, 2));
        m_server.addFile("large.bin", patternedBytes(90000, 3));
        m_server.addFile("empty.txt", "");
        m_server.addFile("dir/index.html", "the index");
        for (int i = 0; i < kManyFiles; ++i) {
            m_server.addFile("many/" + std::to_string(i) + ".txt", manyBody(i));
        }
        ASSERT_TRUE(m_server.start(&error)) << error;
    }

    static std::string manyBody(int i) {
        return "file " + std::to_string(i) + "\n" + patternedBytes(static_cast<size_t>(i) * 997, i);
    }

    static bool quietFetch(const std::string& target, const FetchSettings& settings,
                           DataBuffer& out) {
        VantrelHttpImpl client(settings.kind);
        client.setLimits(settings.limits);
        client.setUsername(settings.username.c_str());
        client.setPassword(settings.password.c_str());
        StringBuffer address(target.c_str());
        return client.fetch(address, out);
    }

    struct Fetched {
        bool succeeded = false;
        std::string body;
        long httpVersion = 0;
    };

    // Every target fetched at once; the results in the order of targets.
    static std::vector<Fetched> fetchAll(ConcurrentFetcher& fetcher,
                                         const std::vector<std::string>& targets,
                                         const FetchSettings& settings) {
        std::vector<int> tickets;
        for (const std::string& target : targets) {
            tickets.push_back(fetcher.add(target, settings));
        }
        fetcher.run();
        std::vector<Fetched> results;
        for (int ticket : tickets) {
            Fetched fetched;
            EXPECT_TRUE(fetcher.finished(ticket));
            fetched.httpVersion = fetcher.httpVersion(ticket);
            DataBuffer out;
            fetched.succeeded = fetcher.take(ticket, out);
            fetched.body = bytesOf(out);
            results.push_back(std::move(fetched));
        }
        return results;
    }

    ScopedEnvironment m_environment;
    Http2Server m_server;
};

struct Http2Case {
    const char* path;
    bool succeeds;
    std::string body;
};

// The success rule, the size cap and a redirect, each over HTTP/2.
std::vector<Http2Case> http2Cases() {
    return {
        {"/page.html", true, "<html><body>over two</body></html>\n"},
        {"/bytes.bin", true, everyByteValue()},
        {"/large.bin", true, patternedBytes(90000, 3)},
        {"/cap.bin", true, patternedBytes(quickLimits().maxBodyBytes, 1)},
        {"/over.bin", false, ""},
        {"/empty.txt", false, ""},
        {"/missing.txt", false, ""},
        {"/dir", true, "the index"},
    };
}

TEST_F(ConcurrentFetcherHttp2Test, GetsGoOverHttp2AndEndAsTheQuietFetchEnds) {
    const std::vector<Http2Case> cases = http2Cases();
    std::vector<std::string> targets;
    for (const Http2Case& entry : cases) {
        targets.push_back(m_server.url(entry.path));
    }
    const FetchSettings settings = directSettings();
    ConcurrentFetcher fetcher;
    const std::vector<Fetched> results = fetchAll(fetcher, targets, settings);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].httpVersion, CURL_HTTP_VERSION_2_0) << cases[i].path;
        EXPECT_EQ(results[i].succeeded, cases[i].succeeds) << cases[i].path;
        EXPECT_TRUE(results[i].body == cases[i].body) << cases[i].path;
        DataBuffer quiet;
        EXPECT_EQ(quietFetch(targets[i], settings, quiet), cases[i].succeeds) << cases[i].path;
        // A failed quiet fetch may leave an error page behind; only its
        // successes are compared.
        if (cases[i].succeeds) {
            EXPECT_TRUE(bytesOf(quiet) == cases[i].body) << cases[i].path;
        }
    }
    // The redirect was followed: the directory, then its index.
    std::vector<std::string> paths;
    for (const Http2Request& request : m_server.requests()) {
        paths.push_back(request.header(":path"));
    }
    EXPECT_THAT(paths, Contains("/dir"));
    EXPECT_THAT(paths, Contains("/dir/"));
}

TEST_F(ConcurrentFetcherHttp2Test, GetsToOneHostShareOneConnection) {
    std::vector<std::string> targets;
    for (int i = 0; i < kManyFiles; ++i) {
        targets.push_back(m_server.url("/many/" + std::to_string(i) + ".txt"));
    }
    ConcurrentFetcher fetcher;
    const std::vector<Fetched> results = fetchAll(fetcher, targets, directSettings());
    for (int i = 0; i < kManyFiles; ++i) {
        EXPECT_EQ(results[i].httpVersion, CURL_HTTP_VERSION_2_0) << i;
        EXPECT_TRUE(results[i].succeeded) << i;
        EXPECT_TRUE(results[i].body == manyBody(i)) << i;
    }
    const std::vector<Http2Request> requests = m_server.requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(kManyFiles));
    std::set<int> connections;
    std::set<int> streams;
    std::set<std::string> paths;
    for (const Http2Request& request : requests) {
        connections.insert(request.connection);
        streams.insert(request.stream);
        paths.insert(request.header(":path"));
    }
    EXPECT_EQ(connections.size(), 1u);
    EXPECT_EQ(streams.size(), static_cast<size_t>(kManyFiles));
    EXPECT_EQ(paths.size(), static_cast<size_t>(kManyFiles));
    EXPECT_EQ(m_server.http2Connections(), 1);
    // Six ran at once, and all of them over that one connection: they were
    // multiplexed, not merely sent one after another.
    EXPECT_EQ(fetcher.peakActive(), ConcurrentFetcher::kDefaultMaxPerHost);
}

TEST_F(ConcurrentFetcherHttp2Test, TheRequestIsTheQuietFetchsRequest) {
    FetchSettings settings = directSettings();
    settings.username = "reader";
    settings.password = "s3cret";
    const std::string target = m_server.url("/page.html");
    DataBuffer quiet;
    ASSERT_TRUE(quietFetch(target, settings, quiet));
    ConcurrentFetcher fetcher;
    DataBuffer fetched;
    ASSERT_TRUE(fetcher.take(fetcher.add(target, settings), fetched));
    EXPECT_EQ(bytesOf(fetched), bytesOf(quiet));
    const std::vector<Http2Request> requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].headers, requests[0].headers);
    EXPECT_THAT(requests[1].headers, Contains(Pair(":method", "GET")));
    EXPECT_THAT(requests[1].headers, Contains(Pair(":path", "/page.html")));
    EXPECT_THAT(requests[1].headers,
                Contains(Pair("user-agent",
                              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; Q312461)")));
    EXPECT_THAT(requests[1].headers, Contains(Pair("authorization", "Basic cmVhZGVyOnMzY3JldA==")));
}

} // namespace
