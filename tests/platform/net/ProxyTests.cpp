/*
 * Checks proxy choice at two levels: proxyForHost against a table of proxy lists and hosts, and
 * then a real URLSession whose loads meet a recording proxy or a direct server. The second test
 * depends on the rules the first one pins down, because the session must send one load to the
 * proxy and keep an excepted host away from it.
 */
#include "platform/net/ProxyConfiguration.h"
#include "platform/net/URLSession.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

using namespace platform;
using vu::test::RawServer;
using vu::test::runUntil;

TEST(ProxyConfiguration, TheFirstProxyThatTakesTheHostIsChosen)
{
    // The first host list names exceptions, the second the hosts a proxy is limited to; an empty
    // second list sets no limit.
    ProxyConfiguration http { ProxyConfiguration::Kind::HTTPConnect, "proxy.lan", 3128, { "intranet.lan", "*.local" }, {} };
    ProxyConfiguration socks { ProxyConfiguration::Kind::SOCKSv5, "::1", 1080, {}, { "onion.example" } };
    struct Case {
        std::vector<ProxyConfiguration> proxies;
        const char* host;
        // "host:port" of the chosen proxy.
        std::optional<std::string> proxy;
    };
    const Case cases[] = {
        { { http }, "example.com", "proxy.lan:3128" },
        { { http }, "intranet.lan", std::nullopt },
        { { http }, "www.INTRANET.lan", std::nullopt },
        { { http }, "notintranet.lan", "proxy.lan:3128" },
        { { socks, http }, "a.onion.example", "::1:1080" },
        { { socks }, "example.com", std::nullopt },
        { {}, "example.com", std::nullopt },
    };
    for (const auto& c : cases) {
        auto* chosen = proxyForHost(c.proxies, c.host);
        EXPECT_EQ(chosen ? std::optional(chosen->host + ":" + std::to_string(chosen->port)) : std::nullopt, c.proxy) << c.host;
    }
}

TEST(ProxyConfiguration, ASessionSendsItsLoadsThroughItsProxyButNotItsExceptions)
{
    // Guards proxied, which the proxy's handler fills and the test body reads.
    std::mutex lock;
    std::vector<std::string> proxied;
    RawServer proxy([&](RawServer::Connection& connection, int) {
        {
            std::lock_guard guard(lock);
            proxied.push_back(connection.request.substr(0, connection.request.find("\r\n")));
        }
        connection.send("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    vu::test::TestHTTPServer direct;
    direct.server().Get("/direct", [](const httplib::Request&, httplib::Response& response) { response.set_content("direct", "text/plain"); });
    direct.start();

    auto configuration = URLSessionConfiguration::ephemeral();
    configuration.setProxyConfigurations({ { ProxyConfiguration::Kind::HTTPConnect, "127.0.0.1", proxy.port(), { "127.0.0.1" }, {} } });
    auto session = URLSession::create(configuration);
    auto fetch = [&](const std::string& address) {
        std::optional<std::string> body;
        bool done = false;
        session->dataTask(URLRequest(*URL::create(address)), [&](std::optional<Data> data, auto, auto) {
            if (data)
                body = std::string(data->begin(), data->end());
            done = true;
        })->resume();
        EXPECT_TRUE(runUntil([&] { return done; }));
        return body;
    };
    // An HTTP CONNECT proxy is asked for a tunnel to the host, which it need not grant here.
    fetch("http://far-away.invalid/page?x=1");
    EXPECT_EQ(fetch(direct.url("/direct")), "direct");
    std::lock_guard guard(lock);
    // One entry proves that the direct load bypassed the proxy; port 80 comes from the http
    // scheme.
    EXPECT_EQ(proxied, std::vector<std::string> { "CONNECT far-away.invalid:80 HTTP/1.1" });
}
