#include "brvcore/foundation/AppConfig.h"
#include "brvcore/foundation/CancellationChecker.h"
#include "brvcore/foundation/LogicException.h"
#include "tests/network/TransferTools.h"
#include "tests/support/CapturingLogSink.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

// Against the loopback server: faults, cancelling, threads and memory.
namespace
{

using namespace TransferTools;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

TEST(TNetworkAccessManagerFaults, FailsWithTheCauseOfAFault)
{
    struct Row
    {
        const char* port;   // empty: `path` is the whole URL
        const char* path;
        CURLcode code;
        std::int64_t connectTimeout = 60'000;
        std::int64_t operationTimeout = 60'000;
    };
    // clang-format off
    const Row rows[] = {
        {"refused", "/", CURLE_COULDNT_CONNECT},
        {"", "http://no-such-host.invalid/", CURLE_COULDNT_RESOLVE_HOST},
        {"", "ftp://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
        {"", "file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {"black_hole", "/", CURLE_OPERATION_TIMEDOUT, 200},
        {"black_hole", "/", CURLE_OPERATION_TIMEDOUT, 0, 200},
        {"silent_tls", "/", CURLE_OPERATION_TIMEDOUT, 200},
        {"http", "/hang", CURLE_OPERATION_TIMEDOUT, 0, 200},
        {"http", "/redirect?to=/hang", CURLE_OPERATION_TIMEDOUT, 0, 200},
        {"http", "/bytes?n=100&hang_after=50", CURLE_OPERATION_TIMEDOUT, 0, 300},
        {"fault", "/no-answer", CURLE_OPERATION_TIMEDOUT, 0, 200},
        {"fault", "/slow-headers", CURLE_OPERATION_TIMEDOUT, 0, 300},
        {"http", "/redirect-loop", CURLE_TOO_MANY_REDIRECTS},
        {"http", "/redirect?to=file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {"http", "/redirect?to=ftp://127.0.0.1/", CURLE_UNSUPPORTED_PROTOCOL},
        {"http", "/encoding?label=x-odd", CURLE_BAD_CONTENT_ENCODING},
        {"http", "/encoding?label=gzip&body=none", CURLE_BAD_CONTENT_ENCODING},
        {"http", "/gzip?cut=1", kAnyCode},
        {"http", "/gzip?cut=20", kAnyCode},
        {"http", "/gzip?cut=720", kAnyCode},   // inside gzip's own head
        {"http", "/deflate?cut=5", kAnyCode},
        {"fault", "/truncate-gzip", kAnyCode},
        {"fault", "/reset-mid-body", CURLE_RECV_ERROR},
        {"fault_tls", "/reset-mid-body", kAnyCode},
        {"fault", "/truncate", CURLE_PARTIAL_FILE},
        {"fault_tls", "/truncate", kAnyCode},
        {"fault", "/truncate-chunked", CURLE_PARTIAL_FILE},
        {"fault", "/bad-chunk", kAnyCode},
        {"fault", "/cut-head", kAnyCode},
        {"fault", "/cut-status-line", kAnyCode},
        {"fault", "/garbage", kAnyCode},
        {"fault", "/empty", CURLE_GOT_NOTHING},
        {"fault", "/huge-header", kAnyCode},
        {"fault", "/negative-length", kAnyCode},
        {"https_self_signed", "/", CURLE_PEER_FAILED_VERIFICATION},
        {"https_expired", "/", CURLE_PEER_FAILED_VERIFICATION},
        {"https_wrong_host", "/", CURLE_PEER_FAILED_VERIFICATION},
        {"https_client", "/", kAnyCode},
    };
    // clang-format on
    TNetworkAccessManager manager;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.port) + row.path);
        TNetworkRequest request =
            Request(*row.port == '\0' ? TString::FromUTF8(row.path) : Server().Url(row.port, row.path));
        request.acceptsCompressedReply = true;
        request.connectTimeout = row.connectTimeout;
        request.operationTimeout = row.operationTimeout;
        ExpectFailure(manager, request, row.code);
    }
    EXPECT_EQ(Count("redirect_loop"), 31);   // the first request and 30 redirects
    EXPECT_EQ(Get(manager, Server().Http("/bytes?n=3")), LoopbackServer::Pattern(0, 3)) << "the manager goes on";
}

void ExpectNoSecrets(bool isVerbose)
{
    CapturedLog log;
    TNetworkAccessManager manager;
    const std::string port = std::to_string(Server().GetPort("http"));
    std::string said;
    for (const std::string& url : {"http://u:s3cret@127.0.0.1:" + std::to_string(Server().GetPort("refused")) + "/",
             "http://u:s3cret@127.0.0.1:" + port + "/redirect-loop", "http://u:s3cret@127.0.0.1:" + port + "/echo",
             "http://127.0.0.1:" + port + "/redirect?to=/auth/basic%3Ftoken=qu3ry"})
    {
        TNetworkRequest request = Request(TString::FromUTF8(url));
        request.headers = {"Cookie: s3cret=1", "X-Api-Key: s3cret"};
        if (url.find('@') != std::string::npos)
            request.headers.emplace_back("Authorization: Bearer s3cret");
        request.user = "s3cret-user";
        request.password = "s3cret";
        TNetworkReply reply(nullptr);
        try
        {
            manager.Execute(request, reply);
        }
        catch (const NetworkException& exception)
        {
            said += exception.what();
        }
        said += reply.GetEffectiveUrl().ToUTF8();
    }
    std::string logged;
    for (const std::string& line : log.GetMessages())
        logged += line + '\n';
    EXPECT_THAT(said + logged, Not(HasSubstr("s3cret")));
    EXPECT_THAT(logged, Not(HasSubstr("qu3ry")));
    EXPECT_EQ(isVerbose, logged.find("libcurl > X-Api-Key") != std::string::npos);
    EXPECT_EQ(isVerbose, logged.find("libcurl < Content-Type: ") != std::string::npos);
}

// In its second round with libcurl's own account in the log.
TEST(TNetworkAccessManagerFaults, NamesNoSecrets)
{
    const TString kVerbose = u"VerboseNetworkLogging";
    for (const bool isVerbose : {false, true})
    {
        AppConfig::SetFeature(kVerbose, isVerbose);
        ExpectNoSecrets(isVerbose);
    }
    AppConfig::SetFeature(kVerbose, false);
}

TEST(TNetworkAccessManagerFaults, CancelsInEveryPhase)
{
    struct Row
    {
        const char* phase;
        TString url;
        std::size_t uploadSize;
    };
    TNetworkAccessManager manager;
    for (const Row& row : {Row{"connecting", Server().Url("black_hole", "/"), 0},
             Row{"TLS handshake", Server().Url("silent_tls", "/"), 0}, Row{"waiting", Server().Http("/hang"), 0},
             Row{"head", Server().Fault("/slow-headers"), 0},
             Row{"stalled", Server().Http("/bytes?n=100&hang_after=50"), 0},
             Row{"receiving", Server().Https("/bytes?n=1000000000000"), 0},
             Row{"trickle", Server().Http("/bytes?n=100000&piece=1&pause=20"), 0},
             Row{"sending", Server().Http("/take?pause=1000"), std::size_t{64} << 20}})
        for (const bool byScope :
            {false, true})   // the host's callback on the transfer's thread, or Cancel() from another
        {
            SCOPED_TRACE(row.phase);
            TNetworkRequest request = Request(row.url, row.uploadSize == 0 ? "GET" : "PUT");
            StringUpload upload(std::string(row.uploadSize, 'x'));
            request.body = row.uploadSize == 0 ? nullptr : &upload;
            FunctionSink sink([](const char*, std::size_t) {});
            TNetworkReply reply(&sink);
            std::atomic<bool> isCancelled = false;
            std::chrono::steady_clock::time_point end;
            std::thread transfer(
                [&]
                {
                    const CancellationScope scope([&] { return isCancelled.load(); });
                    EXPECT_THROW(manager.Execute(request, reply), CancelledException);
                    end = std::chrono::steady_clock::now();
                });
            std::this_thread::sleep_for(150ms);
            const auto begin = std::chrono::steady_clock::now();
            if (byScope)
                isCancelled = true;
            else
                reply.Cancel();
            transfer.join();
            EXPECT_LT(end - begin, 2s) << "a generous bound, for a loaded machine";
        }
    TNetworkReply early(nullptr);
    early.Cancel();
    EXPECT_THROW(manager.Execute(Request(Server().Http("/bytes?key=early")), early), CancelledException);
    EXPECT_EQ(Count("early"), 0);
}

TEST(TNetworkAccessManagerFaults, HandsOnWhatItsCallersThrow)
{
    struct Own : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    struct ThrowingUpload : StringUpload
    {
        ThrowingUpload() : StringUpload(std::string(1 << 20, 'x')) {}
        std::size_t Read(char*, std::size_t) override { throw Own("upload"); }
    };
    struct ThrowingProgress : ITransferProgress
    {
        void Report(std::uint64_t, std::uint64_t, std::uint64_t received, std::uint64_t) override
        {
            if (received > 0)
                throw Own("progress");
        }
    };
    TNetworkAccessManager manager;
    const auto expectOwn = [&](const TNetworkRequest& request, IBodySink* sink, const char* text)
    {
        TNetworkReply reply(sink);
        EXPECT_THROW(
            try { manager.Execute(request, reply); } catch (const Own& own) {
                EXPECT_STREQ(own.what(), text);
                throw;
            },
            Own);
    };
    FunctionSink sink([](const char*, std::size_t) { throw Own("sink"); });
    TNetworkRequest request = Request(Server().Http("/bytes?n=1000000"));
    expectOwn(request, &sink, "sink");
    ThrowingProgress progress;
    request.progress = &progress;
    expectOwn(request, &sink, "sink");   // the first of the two
    expectOwn(request, nullptr, "progress");
    for (const char* verb : {"POST", "PUT"})
    {
        ThrowingUpload upload;
        TNetworkRequest put = Request(Server().Http("/take"), verb);
        put.body = &upload;
        expectOwn(put, nullptr, "upload");
    }
}

// One piece of what libcurl hands over may unpack to hundreds.
TEST(TNetworkAccessManagerFaults, EndsTheUnpackingOfABomb)
{
    TNetworkAccessManager manager;
    TNetworkRequest request = Request(Server().Http("/gzip?n=50000000"));
    request.acceptsCompressedReply = true;
    std::function<void()> onPiece;
    int pieces = 0;
    FunctionSink sink(
        [&](const char*, std::size_t)
        {
            ++pieces;
            onPiece();
            std::this_thread::sleep_for(5ms);
        });
    TNetworkReply cancelled(&sink);
    onPiece = [&] { cancelled.Cancel(); };
    EXPECT_THROW(manager.Execute(request, cancelled), CancelledException);
    EXPECT_EQ(pieces, 1);

    pieces = 0;
    onPiece = [] {};
    {
        const CancellationScope scope([&] { return pieces > 0; });
        TNetworkReply reply(&sink);
        EXPECT_THROW(manager.Execute(request, reply), CancelledException);
        EXPECT_LT(pieces, 10);
    }

    request.operationTimeout = 2000;   // the server needs some of it to pack
    TNetworkReply late(&sink);
    EXPECT_THROW(
        try { manager.Execute(request, late); } catch (const CurlException& exception) {
            EXPECT_EQ(exception.GetCurlCode(), CURLE_OPERATION_TIMEDOUT);
            throw;
        },
        CurlException);
}

// A handle that ends ignores SIGPIPE for a moment unless it is told not to, and two at once could leave it so.
TEST(TNetworkAccessManagerFaults, LeavesTheHostsSignalsAlone)
{
    struct sigaction before = {};
    struct sigaction own = {};
    own.sa_handler = [](int) {};
    ASSERT_EQ(sigaction(SIGPIPE, &own, &before), 0);
    {
        TNetworkAccessManager manager;
        std::vector<std::thread> threads;
        threads.reserve(8);
        for (int k = 0; k < 8; ++k)
            threads.emplace_back(
                [&manager]
                {
                    TNetworkRequest invalid = Request(Server().Http("/"));
                    invalid.headers = {"no header"};
                    for (int i = 0; i < 300; ++i)
                    {
                        TNetworkReply reply(nullptr);
                        EXPECT_THROW(manager.Execute(Request(Server().Url("refused", "/")), reply), NetworkException);
                        EXPECT_THROW(manager.Execute(invalid, reply), LogicException);
                        manager.ClearCookies();
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
    }
    struct sigaction after = {};
    ASSERT_EQ(sigaction(SIGPIPE, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, own.sa_handler);
}

// A cancel that comes as the transfer ends must not reach a handle that another has by then.
TEST(TNetworkAccessManagerFaults, CancelsBesideTheEnd)
{
    TNetworkAccessManager manager;
    for (int i = 0; i < 200; ++i)
    {
        TNetworkReply reply(nullptr);
        std::thread cancel(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::microseconds(i * 10));
                reply.Cancel();
            });
        try
        {
            manager.Execute(Request(Server().Http("/bytes?n=10")), reply);
        }
        catch (const CancelledException&)
        {
        }
        cancel.join();
    }
    EXPECT_EQ(Get(manager, Server().Http("/bytes?n=3")), LoopbackServer::Pattern(0, 3));
}

// libcurl's handles, and what they share, under several threads: cookies change while connections are made.
TEST(TNetworkAccessManagerFaults, ServesSeveralThreads)
{
    TNetworkAccessManager manager;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(
            [&manager, k]
            {
                for (int i = 0; i < 25; ++i)
                {
                    const std::string name = std::to_string(k) + "-" + std::to_string(i);
                    const char* port = i % 2 == 0 ? "http" : "https";
                    Get(manager, Server().Url(port, "/cookie/set?name=" + name + "&value=1"));
                    EXPECT_THAT(Get(manager, Server().Url(port, "/cookie/get")), HasSubstr(name));
                    if (i % 10 == 0)
                        manager.CloseIdleConnections();
                }
            });
    for (std::thread& thread : threads)
        thread.join();
}

long PeakMemory()   // KiB
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return -1;
}

TEST(TNetworkAccessManagerFaults, HoldsLittleOfALargeBody)
{
    constexpr std::uint64_t kSize = std::uint64_t{2} << 30;
    const std::string pattern = LoopbackServer::Pattern(0, 251 + (std::size_t{1} << 20));
    TNetworkAccessManager manager;
    Get(manager, Server().Http("/bytes?n=1000000"));
    std::ofstream("/proc/self/clear_refs") << "5";   // the peak starts again at what is in use
    const long before = PeakMemory();
    ASSERT_GT(before, 0);
    std::uint64_t received = 0;
    bool isPattern = true;
    FunctionSink sink(
        [&](const char* bytes, std::size_t size)
        {
            isPattern = isPattern && size <= (1 << 20) && std::memcmp(bytes, &pattern[received % 251], size) == 0;
            if (received / (16 << 20) != (received + size) / (16 << 20))
                std::this_thread::sleep_for(5ms);   // slower than the server
            received += size;
        });
    TNetworkReply reply(&sink);
    manager.Execute(Request(Server().Http("/bytes?n=" + std::to_string(kSize))), reply);
    EXPECT_EQ(received, kSize);
    EXPECT_EQ(reply.GetBodySize(), kSize);
    EXPECT_TRUE(isPattern);
    EXPECT_LT(PeakMemory() - before, 64 * 1024);
}

}   // namespace
