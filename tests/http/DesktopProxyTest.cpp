#include "http/DesktopProxy.h"
#include "ScopedEnvironment.h"
#include "http/GioProxyResolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DesktopProxyTest, GiosAnswersBecomeLibcurlsProxies) {
    struct Case {
        const char* answer;
        bool usable;
        const char* proxy;
    };
    const Case cases[] = {
        {"direct://", true, ""},
        {"http://127.0.0.1:3128", true, "http://127.0.0.1:3128"},
        {"http://user:p%40ss@proxy.test:8080", true, "http://user:p%40ss@proxy.test:8080"},
        {"https://proxy.test:443", true, "https://proxy.test:443"},
        // The proxy resolves the names, as for GIO's own SOCKS connections.
        {"socks://proxy.test:1080", true, "socks5h://proxy.test:1080"},
        {"socks5://proxy.test:1080", true, "socks5h://proxy.test:1080"},
        {"socks4a://proxy.test:1080", true, "socks4a://proxy.test:1080"},
        {"socks4://proxy.test:1080", true, "socks4://proxy.test:1080"},
        {"ftp://proxy.test:21", false, ""},
        {"use-proxy:", false, ""},
        {"http://", false, ""},
    };
    for (const Case& c : cases) {
        std::string proxy = "unchanged";
        EXPECT_EQ(curlProxyFromGio(c.answer, proxy), c.usable) << c.answer;
        if (c.usable) {
            EXPECT_EQ(proxy, c.proxy) << c.answer;
        }
    }
}

// Counts the lookups; "refused.test" has no answer.
struct CountingLookup {
    std::vector<std::string>* asked;
    bool operator()(const std::string& url, std::string& proxy) const {
        asked->push_back(url);
        if (url.find("refused.test") != std::string::npos) {
            return false;
        }
        proxy = "http://proxy.test:3128";
        return true;
    }
};

TEST(DesktopProxyTest, AConversionAsksOncePerSchemeHostAndPort) {
    std::vector<std::string> asked;
    DesktopProxyCache cache{CountingLookup{&asked}};
    struct Case {
        UrlOrigin origin;
        bool answered;
    };
    const Case cases[] = {
        {{"http", "example.test", 80}, true},   {{"HTTP", "Example.TEST", 80}, true},
        {{"http", "example.test", 80}, true},   {{"http", "example.test", 8080}, true},
        {{"https", "example.test", 443}, true}, {{"http", "refused.test", 80}, false},
        {{"http", "refused.test", 80}, false},
    };
    for (const Case& c : cases) {
        std::string proxy;
        EXPECT_EQ(cache.proxyFor(c.origin, proxy), c.answered) << c.origin.host;
    }
    EXPECT_EQ(asked,
              (std::vector<std::string>{"http://example.test:80/", "http://example.test:8080/",
                                        "https://example.test:443/", "http://refused.test:80/"}));
}

TEST(DesktopProxyTest, AProxyInTheEnvironmentIsLeftToLibcurl) {
    const UrlOrigin origin{"https", "example.test", 443};
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        ScopedEnvironment environment;
        environment.clearProxies();
        environment.set(name, "http://127.0.0.1:9");
        std::vector<std::string> asked;
        DesktopProxyCache cache{CountingLookup{&asked}};
        const DesktopProxyScope inUse(&cache);
        std::string proxy;
        EXPECT_FALSE(desktopProxyFor(origin, proxy)) << name;
        EXPECT_TRUE(asked.empty()) << name;
    }
    // no_proxy alone names no proxy: the desktop decides.
    ScopedEnvironment environment;
    environment.clearProxies();
    environment.set("no_proxy", "example.test");
    std::vector<std::string> asked;
    DesktopProxyCache cache{CountingLookup{&asked}};
    const DesktopProxyScope inUse(&cache);
    std::string proxy;
    EXPECT_TRUE(desktopProxyFor(origin, proxy));
    EXPECT_EQ(proxy, "http://proxy.test:3128");
}

} // namespace
