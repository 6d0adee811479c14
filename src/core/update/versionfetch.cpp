#include "versionfetch.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <curl/curl.h>
#include <future>
#include <memory>
#include <thread>

namespace Quenara {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Once per process, before the first handle; C++ makes the first call of a static's initialiser
// thread-safe, and libcurl wants its global set-up done only once.
bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

// What the callbacks learn during one exchange.
struct Exchange
{
    CURL *handle = nullptr;
    const std::atomic_bool *abandoned = nullptr;
    qsizetype headerLimit = 0;
    qsizetype headerBytes = 0;
    QByteArray body;
    bool headersTooLong = false;
    bool refused = false; // a final status other than 200
    bool decided = false; // the body already holds the answer
};

long responseCode(CURL *handle)
{
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Returning fewer bytes than given ends the exchange.
size_t onHeader(char *data, size_t size, size_t count, void *context)
{
    auto *exchange = static_cast<Exchange *>(context);
    const size_t length = size * count;
    exchange->headerBytes += qsizetype(length);
    if (exchange->headerBytes > exchange->headerLimit) {
        exchange->headersTooLong = true; // also ends an endless run of interim answers
        return 0;
    }
    // The empty line after a head: an interim answer (1xx) waits for the real one, any other status
    // than 200 decides at once, whatever body follows it.
    const bool emptyLine
        = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
    if (emptyLine) {
        const long code = responseCode(exchange->handle);
        if (code / 100 != 1 && code != 200) {
            exchange->refused = true;
            return 0;
        }
    }
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *context)
{
    auto *exchange = static_cast<Exchange *>(context);
    const size_t length = size * count;
    if (responseCode(exchange->handle) != 200) {
        exchange->refused = true;
        return 0;
    }
    exchange->body.append(data, qMin(qsizetype(length), VersionFileLimit - exchange->body.size()));
    if (versionFileDecided(exchange->body)) {
        exchange->decided = true; // the rest of the body, however long or slow, changes nothing
        return 0;
    }
    return length;
}

// Called about once a second even while nothing arrives, and during the name lookup.
int onProgress(void *context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Exchange *>(context)->abandoned->load() ? 1 : 0;
}

bool proxyVariableSet()
{
    for (const char *name :
        {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

QByteArray curlProxyName(const QNetworkProxy &proxy)
{
    QByteArray scheme;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        scheme = "http";
        break;
    case QNetworkProxy::Socks5Proxy:
        scheme = "socks5h";
        break;
    default:
        return {};
    }
    QUrl name;
    name.setScheme(QString::fromLatin1(scheme));
    name.setHost(proxy.hostName());
    name.setPort(proxy.port());
    name.setUserName(proxy.user());
    name.setPassword(proxy.password());
    return name.toEncoded();
}

// The proxy for `url` from the desktop's settings (Qt's system proxy query) as curl names it, or empty
// for none. Asked only when no proxy variable of the environment is set (curl reads those itself) and
// never for a loopback address. The query runs on a thread of its own, because discovery may hang (a proxy
// script fetched over a missing network): `answer()` gives up after its wait. The thread is joined when
// the discovery is destroyed, so it does not outlive the check that asked and the check's own join at exit
// covers it; only a query still hanging after `EndWait` is let go, rather than holding the program's exit.
class ProxyDiscovery final
{
public:
    static constexpr milliseconds EndWait {2000};

    ProxyDiscovery(const QUrl &url, std::atomic_bool *leftRunning)
        : m_leftRunning(leftRunning)
    {
        const QString host = url.host();
        if (proxyVariableSet() || host == u"localhost" || QHostAddress(host).isLoopback())
            return;
        std::promise<QByteArray> answer;
        m_answer = answer.get_future();
        try {
            m_thread = std::thread([answer = std::move(answer), url]() mutable {
                const QList<QNetworkProxy> proxies
                    = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
                answer.set_value(curlProxyName(proxies.value(0)));
            });
        } catch (const std::system_error &) {
            m_answer = {};
        }
    }

    ~ProxyDiscovery()
    {
        if (!m_thread.joinable())
            return;
        // The answer is set as the thread's last act; one already taken was set.
        if (!m_answer.valid() || m_answer.wait_for(EndWait) == std::future_status::ready) {
            m_thread.join();
            return;
        }
        m_thread.detach();
        if (m_leftRunning)
            *m_leftRunning = true;
    }

    ProxyDiscovery(const ProxyDiscovery &) = delete;
    ProxyDiscovery &operator=(const ProxyDiscovery &) = delete;

    QByteArray answer(milliseconds wait)
    {
        if (!m_answer.valid() || m_answer.wait_for(wait) != std::future_status::ready)
            return {};
        return m_answer.get();
    }

private:
    std::atomic_bool *m_leftRunning;
    std::future<QByteArray> m_answer;
    std::thread m_thread;
};

// The headers the request sends: only what names the program (no Accept header, no Proxy-Connection);
// the no-cache pair keeps a proxy from answering with a stored copy. The caller frees the list.
curl_slist *requestHeaders()
{
    curl_slist *headers = nullptr;
    for (const char *header : {"Accept:", "Proxy-Connection:", "Cache-Control: no-cache", "Pragma: no-cache"})
        headers = curl_slist_append(headers, header);
    return headers;
}

// One GET of `address`, within `remainingMs`, through `proxy` (none when empty), its answer read into
// `exchange`. The address, headers and proxy must outlive the handle's use.
void setRequestOptions(CURL *handle, const QByteArray &address, curl_slist *headers, const QByteArray &proxy,
    long remainingMs, Exchange &exchange)
{
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Halvex Update Check");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running at the time limit is left to end by itself; without this curl waits
    // for it (glibc's resolver gives up only after 10 s and more).
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, remainingMs);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, remainingMs);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    if (!proxy.isEmpty())
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.constData());
}

// How an exchange ended, as curl and the callbacks saw it.
struct ExchangeEnd
{
    CURLcode outcome = CURLE_OK;
    long status = 0; // the server's final status
    long connectStatus = 0; // a proxy's answer to the tunnel request; 0 when there was none
};

VersionCheckResult answerOf(const Exchange &exchange, const ExchangeEnd &end, const QString &ownVersion)
{
    using Kind = VersionCheckResult::Kind;
    if (exchange.decided)
        return VersionCheckResult::fromBody(exchange.body, ownVersion);
    if (exchange.refused)
        return {Kind::ServerRefused, {}};
    switch (end.outcome) {
    case CURLE_OK:
        return end.status == 200 ? VersionCheckResult::fromBody(exchange.body, ownVersion)
                                 : VersionCheckResult {Kind::ServerRefused, {}};
    case CURLE_PARTIAL_FILE:
        // Closed during the body: what arrived counts.
        return VersionCheckResult::fromBody(exchange.body, ownVersion);
    case CURLE_OPERATION_TIMEDOUT:
        return {Kind::TimedOut, {}};
    default:
        break;
    }
    // A proxy that refused the tunnel to an https server answered, with a status other than 200.
    if (end.connectStatus != 0 && end.connectStatus != 200)
        return {Kind::ServerRefused, {}};
    return {Kind::NoResponse, {}};
}

VersionCheckResult fetchVersionFile(const QUrl &url, milliseconds budget, qsizetype headerLimit,
    const std::atomic_bool &abandoned, const QString &ownVersion, std::atomic_bool *proxyQueryLeftRunning)
{
    using Kind = VersionCheckResult::Kind;
    const Clock::time_point deadline = Clock::now() + budget;
    if (!curlReady())
        return {Kind::NoResponse, {}};

    // At most half the time goes to proxy discovery, the rest to the exchange.
    ProxyDiscovery discovery(url, proxyQueryLeftRunning);
    const QByteArray proxy = discovery.answer(budget / 2);
    const long remaining = long(std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count());
    if (remaining <= 0 || abandoned)
        return {Kind::TimedOut, {}};

    CURL *handle = curl_easy_init();
    if (!handle)
        return {Kind::NoResponse, {}};
    Exchange exchange;
    exchange.handle = handle;
    exchange.abandoned = &abandoned;
    exchange.headerLimit = headerLimit;
    curl_slist *headers = requestHeaders();
    const QByteArray address = url.toEncoded();
    setRequestOptions(handle, address, headers, proxy, remaining, exchange);

    ExchangeEnd end;
    end.outcome = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &end.connectStatus);
    end.status = responseCode(handle);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);
    return answerOf(exchange, end, ownVersion);
}

} // namespace

} // namespace Quenara

// What the program resolves by name once it loads the module.
extern "C" Q_DECL_EXPORT void quenaraFetchVersionFile(
    const Quenara::VersionFetchRequest *request, Quenara::VersionCheckResult *result)
{
    *result = Quenara::fetchVersionFile(request->url, request->budget, request->headerLimit,
        *request->abandoned, request->ownVersion, request->proxyQueryLeftRunning);
}
