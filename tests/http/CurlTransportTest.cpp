#include "http/CurlTransport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* requestUrl;
    bool webScheme;
};

const SplitCase kSplitCases[] = {
    {"http://host/dir/page.html", "http", "host", 80, "/dir/page.html", "http://host/dir/page.html",
     true},
    {"https://host", "https", "host", 443, "/", "https://host/", true},
    {"http://host:8080/a?x=1#top", "http", "host", 8080, "/a?x=1", "http://host:8080/a?x=1", true},
    {"HTTPS://Host:8443/A", "https", "Host", 8443, "/A", "https://Host:8443/A", true},
    // The URL's own user information is never sent.
    {"http://user:secret@host/x", "http", "host", 80, "/x", "http://host/x", true},
    {"http://host/a b.gif", "http", "host", 80, "/a%20b.gif", "http://host/a%20b.gif", true},
    {"http://host/\xe9t\xe9.gif", "http", "host", 80, "/%e9t%e9.gif", "http://host/%e9t%e9.gif",
     true},
    {"http://host/already%20encoded", "http", "host", 80, "/already%20encoded",
     "http://host/already%20encoded", true},
    {"ftp://host/file", "ftp", "host", 21, "/file", "ftp://host/file", false},
};

class SplitUrlTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrlTest, GivesHostPortAndPath) {
    const SplitCase& c = GetParam();
    std::string text = c.url;
    SplitUrl split = splitUrl(text.data(), text.size());
    ASSERT_TRUE(split.ok) << split.error;
    EXPECT_EQ(split.origin.scheme, c.scheme);
    EXPECT_EQ(split.origin.host, c.host);
    EXPECT_EQ(split.origin.port, c.port);
    EXPECT_EQ(split.path, c.path);
    EXPECT_EQ(split.requestUrl, c.requestUrl);
    EXPECT_EQ(split.webScheme, c.webScheme);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitUrlTest, ::testing::ValuesIn(kSplitCases));

const char* const kUnsplittable[] = {
    "",
    "not a url",
    "www.example.com/page",
    "http://",
    "http://host:99999/",
    "http://host:abc/",
    "mailto:someone",
    "unknown-scheme://host/",
};

class UnsplittableUrlTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnsplittableUrlTest, FailsWithPortZeroAndAReason) {
    std::string text = GetParam();
    SplitUrl split = splitUrl(text.data(), text.size());
    EXPECT_FALSE(split.ok);
    EXPECT_EQ(split.origin.port, 0);
    EXPECT_FALSE(split.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, UnsplittableUrlTest, ::testing::ValuesIn(kUnsplittable));

TEST(SplitUrl, AnEmbeddedNulMakesTheUrlUnsplittable) {
    std::string text("http://host/a\0b", 15);
    EXPECT_FALSE(splitUrl(text.data(), text.size()).ok);
}

TEST(SplitUrl, UsesTheGivenLengthNotTheTerminator) {
    std::string text = "http://host/abcdef";
    SplitUrl split = splitUrl(text.data(), 14);
    ASSERT_TRUE(split.ok);
    EXPECT_EQ(split.path, "/ab");
}

struct LocationCase {
    const char* location;
    const char* resolved;
};

const LocationCase kLocationCases[] = {
    {"next.html", "http://host:81/dir/sub/next.html"},
    {"/top", "http://host:81/top"},
    {"//other:82/x", "http://other:82/x"},
    {"?q=2", "http://host:81/dir/sub/page?q=2"},
    {"../up", "http://host:81/dir/up"},
    {"https://secure/", "https://secure/"},
    {"with space", "http://host:81/dir/sub/with%20space"},
    {"ftp://files/x", "ftp://files/x"},
};

class ResolveLocationTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(ResolveLocationTest, ResolvesAgainstTheUrlThatAnswered) {
    std::string resolved;
    ASSERT_TRUE(resolveLocation("http://host:81/dir/sub/page?q=1", GetParam().location, resolved));
    EXPECT_EQ(resolved, GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(Table, ResolveLocationTest, ::testing::ValuesIn(kLocationCases));

TEST(ResolveLocation, RefusesWhatIsNoUrl) {
    std::string resolved;
    EXPECT_FALSE(resolveLocation("http://host/", "http://", resolved));
    EXPECT_FALSE(resolveLocation("http://host/", std::string("a\0b", 3), resolved));
}

struct StepCase {
    CURLcode code;
    bool connected;
    RequestStep step;
};

const StepCase kStepCases[] = {
    {CURLE_OK, true, RequestStep::None},
    {CURLE_COULDNT_RESOLVE_HOST, false, RequestStep::Connect},
    {CURLE_COULDNT_RESOLVE_PROXY, false, RequestStep::Connect},
    {CURLE_COULDNT_CONNECT, false, RequestStep::Connect},
    {CURLE_OPERATION_TIMEDOUT, false, RequestStep::Connect},
    {CURLE_OPERATION_TIMEDOUT, true, RequestStep::Send},
    {CURLE_UNSUPPORTED_PROTOCOL, false, RequestStep::OpenRequest},
    {CURLE_URL_MALFORMAT, false, RequestStep::OpenRequest},
    {CURLE_PEER_FAILED_VERIFICATION, false, RequestStep::Send},
    {CURLE_SSL_CONNECT_ERROR, false, RequestStep::Send},
    {CURLE_GOT_NOTHING, true, RequestStep::Send},
    {CURLE_PARTIAL_FILE, true, RequestStep::Send},
    {CURLE_RECV_ERROR, true, RequestStep::Send},
    {CURLE_FILESIZE_EXCEEDED, true, RequestStep::Send},
};

class StepOfFailureTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepOfFailureTest, MapsCurlCodesToTheStepsOfARequest) {
    EXPECT_EQ(stepOfFailure(GetParam().code, GetParam().connected), GetParam().step)
        << curl_easy_strerror(GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Table, StepOfFailureTest, ::testing::ValuesIn(kStepCases));

TEST(UrlOrigin, ComparesSchemeAndHostWithoutCaseAndPortExactly) {
    UrlOrigin a{"http", "Host", 80};
    EXPECT_TRUE(a.sameAs(UrlOrigin{"HTTP", "host", 80}));
    EXPECT_FALSE(a.sameAs(UrlOrigin{"https", "host", 80}));
    EXPECT_FALSE(a.sameAs(UrlOrigin{"http", "other", 80}));
    EXPECT_FALSE(a.sameAs(UrlOrigin{"http", "host", 8080}));
}

} // namespace
