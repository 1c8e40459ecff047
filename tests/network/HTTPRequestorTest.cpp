#include "brvcore/network/HTTPRequestor.h"

#include "brvcore/foundation/CancellationChecker.h"
#include "brvcore/foundation/TIO.h"
#include "brvcore/network/StringHTTPRequestor.h"
#include "tests/support/CapturingLogSink.h"
#include "tests/support/LogicAssert.h"
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace
{

using HTTPRequest::RequestInfo;
using std::chrono::milliseconds;
using testing::HasSubstr;
using testing::Not;

const LoopbackServer& Server()
{
    return LoopbackServer::Instance();
}

std::string Get(StdStringHTTPRequestor&& requestor)
{
    return requestor.GetResult(false);
}

std::string PortText()
{
    return std::to_string(Server().GetPort("http"));
}

// The text of the failure of this kind that the request ends with.
template <class Exception> std::string FailureOf(StdStringHTTPRequestor&& requestor)
{
    try
    {
        requestor.GetResult(false);
    }
    catch (const Exception& exception)
    {
        return exception.what();
    }
    return "no exception";
}

// --- What is sent -----------------------------------------------------------------------------------------------------

TEST(HTTPRequestor, SendsWhatItIsGiven)
{
    struct Case
    {
        const char16_t* verb;
        const char* body;   // nullptr: none
        bool hasParameters;
        std::vector<const char*> pieces;
        const char* why;
    };
    for (const Case& row : {
             Case{u"GET", nullptr, true, {R"("raw_query":"q=1&a=%C3%A4&b=two%20words")", R"("body":"")"},
                 "parameters of a verb without body stand in the query"},
             Case{u"DELETE", nullptr, false, {R"("method":"DELETE")", R"("raw_query":"q=1")"}, "no parameters"},
             Case{u"POST", nullptr, true,
                 {R"("raw_query":"q=1")", R"("body":"a=%C3%A4&b=two%20words")",
                     R"(["content-type","application/x-www-form-urlencoded"])"},
                 "a form"},
             Case{u"PUT", "\x01\xFF", false,
                 {R"("body":"\u0001ÿ")", R"(["content-length","2"])", R"(["content-type","application/octet-stream"])"},
                 "bytes"},
             Case{u"POST", nullptr, false, {R"(["content-length","0"])"}, "nothing at all"},
         })
    {
        SCOPED_TRACE(row.why);
        RequestInfo info;
        if (row.body != nullptr)
            info.SetRequest(std::string(row.body));
        StdStringHTTPRequestor requestor(Server().Http("/echo?q=1#fragment"), row.verb, info);
        if (row.hasParameters)
        {
            requestor.SetParameter(u"b", u"two words");
            requestor.SetParameter(u"a", u"ä");
        }
        requestor.SetHeader(u"X-Own", u"mine");
        const std::string reply = requestor.GetResult(false);
        for (const char* const piece : row.pieces)
            EXPECT_THAT(reply, HasSubstr(piece));
        EXPECT_THAT(reply, HasSubstr(R"(["x-own","mine"])"));
        EXPECT_EQ(requestor.GetStatusCode(), 200);
        EXPECT_THAT(requestor.GetHeader(u"CONTENT-type").ToUTF8(), HasSubstr("application/json"));
    }
}

TEST(HTTPRequestor, AServersParserReadsItsForms)
{
    StdStringHTTPRequestor form(Server().Http("/echo-form"), u"POST");
    form.SetParameter(u"k&=", u"100% +/ü\r\n");
    EXPECT_EQ(form.GetResult(false), R"({"fields":[["k&=","100% +/ü\r\n"]]})");

    RequestInfo info;
    info.SetParameter(u"text", u"über\r\n--x");
    info.SetFile(
        u"big", {u"big.bin", std::make_shared<TMemoryIO>(LoopbackServer::Pattern(0, 1'000'000)), u"image/png"});
    info.SetFile(u"notes", {u"no\"tes.txt", std::make_shared<TMemoryIO>("a\nb"), u"text/plain"});
    const std::string reply = Get(StdStringHTTPRequestor(Server().Http("/echo-form"), u"POST", info));
    EXPECT_THAT(reply, HasSubstr(R"("content_type":"multipart/form-data")"));
    EXPECT_THAT(reply, HasSubstr(R"("name":"text")"));
    EXPECT_THAT(reply, HasSubstr(R"("text":"über\r\n--x")"));
    EXPECT_THAT(reply, HasSubstr(R"("filename":"big.bin")"));
    EXPECT_THAT(reply, HasSubstr(R"(["content-type","image/png"])"));
    // hashlib.sha256(bytes(i % 251 for i in range(1000000)))
    EXPECT_THAT(reply, HasSubstr("2c030d49ec131bfbbb446ad21e7a2f12cdb4f2f4f3fda3ac709dd2e68a4646c7"));
    EXPECT_THAT(reply, HasSubstr(R"("filename":"no%22tes.txt")"));
    EXPECT_THAT(reply, HasSubstr(R"("size":3,"text":"a\nb")"));
}

TEST(HTTPRequestor, FollowsRedirects)
{
    RequestInfo info;
    info.SetRequest(std::string("payload"));
    const std::string seeOther = Get(StdStringHTTPRequestor(Server().Http("/redirect?code=303"), u"POST", info));
    EXPECT_THAT(seeOther, HasSubstr(R"("body":"")"));
    EXPECT_THAT(seeOther, HasSubstr(R"("method":"GET")"));
    for (const char16_t* const verb : {u"POST", u"PUT"})
    {
        StdStringHTTPRequestor requestor(Server().Http("/redirect?code=307&n=3"), verb, info);
        const std::string reply = requestor.GetResult(false);
        EXPECT_THAT(reply, HasSubstr(R"("body":"payload")"));
        EXPECT_THAT(reply, HasSubstr(R"("method":")" + TString(verb).ToUTF8() + '"'));
        EXPECT_EQ(requestor.GetEffectiveUrl(), Server().Http("/echo"));
    }
}

// Who asks is told to the first host alone; the caller's own headers go wherever a redirect leads.
TEST(HTTPRequestor, KeepsCredentialsFromOtherHosts)
{
    for (const bool isOtherHost : {false, true})
        for (const bool hasToken : {false, true})
        {
            const std::string host = isOtherHost ? "localhost" : "127.0.0.1";
            RequestInfo info;
            if (hasToken)
                info.SetAuthenticationToken(u"secret");
            StdStringHTTPRequestor requestor(
                Server().Http("/redirect?to=http://" + host + ":" + PortText() + "/echo"), u"GET", info);
            if (!hasToken)
                requestor.SetCredentials(u"user", u"secret", HTTPRequest::AuthKind::Basic);
            requestor.SetHeader(u"X-Own", u"mine");
            const std::string reply = requestor.GetResult(false);
            EXPECT_THAT(reply, HasSubstr(R"(["x-own","mine"])"));
            EXPECT_EQ(reply.find(R"(["authorization",)") == std::string::npos, isOtherHost);
        }
}

TEST(HTTPRequestor, Authenticates)
{
    for (const char* const path : {"/auth/basic", "/auth/digest"})
    {
        StdStringHTTPRequestor requestor(Server().Http(path), u"POST", std::string("kept"));
        requestor.SetCredentials(u"user", u"password");
        EXPECT_THAT(requestor.GetResult(false), HasSubstr(R"("user":"user")"));
    }
    const TString url = TString(u"http://user:password@127.0.0.1:") + TString::FromUTF8(PortText()) + u"/auth/basic";
    StdStringHTTPRequestor fromUrl(url, u"GET");
    EXPECT_THAT(fromUrl.GetResult(false), HasSubstr(R"("user":"user")"));
    EXPECT_EQ(fromUrl.GetEffectiveUrl(), Server().Http("/auth/basic"));
}

// --- Failures ---------------------------------------------------------------------------------------------------------

TEST(HTTPRequestor, NamesTheRequestInItsFailures)
{
    const std::string base = "http://127.0.0.1:" + PortText();
    EXPECT_EQ(FailureOf<HTTPException>({Server().Http("/status/404?a=b"), u"GET"}),
        "Request for '" + base + "/status/404?a=b' failed. (The server '127.0.0.1' answered with HTTP status 404.)");
    EXPECT_THAT(FailureOf<HTTPException>({Server().Http("/auth/basic"), u"GET"}),
        testing::StartsWith("An authentication error downloading " + base + "/auth/basic has occurred. "));

    const TString refused = Server().Url("refused", "/x");
    EXPECT_THAT(FailureOf<CurlException>({refused, u"GET"}),
        testing::StartsWith("Communications error 7 downloading " + refused.ToUTF8() + " ("));
    const TString secret = TString(u"http://me:secret@") + refused.Mid(7);
    EXPECT_THAT(FailureOf<CurlException>({secret, u"GET"}), Not(HasSubstr("secret")));

    for (const char16_t* const url : {u"ftp://127.0.0.1/", u"file:///etc/hosts", u"", u"http://", u"http://a b/"})
        EXPECT_THAT(FailureOf<NetworkException>({url, u"GET"}), HasSubstr("is no http or https URL"))
            << TString(url).ToUTF8();
    EXPECT_THAT(FailureOf<NetworkException>({u"ftp://me:secret@127.0.0.1/", u"GET"}), Not(HasSubstr("secret")));
    EXPECT_THAT(FailureOf<NetworkException>({u"http://m\u00FCller.example/", u"GET"}),
        HasSubstr(": a host beyond ASCII has to be written in its xn-- form"));
}

TEST(HTTPRequestor, RefusesControlCharactersBeforeItSends)
{
    const CapturedLog log;
    const TString url = Server().Http("/echo?key=control-characters");
    constexpr auto kText = "has no control characters";
    const TString evil = u"a\r\nX-Evil: 1";
    const auto header = [&](const TString& name, const TString& value)
    {
        StdStringHTTPRequestor requestor(url, u"GET");
        requestor.SetHeader(name, value);
        requestor.GetResult(false);
    };
    EXPECT_LOGIC_ASSERT(header(u"X", evil), 0x8B31E5F6, kText);
    EXPECT_LOGIC_ASSERT(header(evil, u"x"), 0x8B31E5F6, kText);
    EXPECT_LOGIC_ASSERT(Get(StdStringHTTPRequestor(url + evil, u"GET")), 0x8B31E5F6, kText);
    EXPECT_LOGIC_ASSERT(Get(StdStringHTTPRequestor(url, evil)), 0x8B31E5F6, kText);
    RequestInfo info;
    info.SetAuthenticationToken(evil);
    EXPECT_LOGIC_ASSERT(Get(StdStringHTTPRequestor(url, u"GET", info)), 0x8B31E5F6, kText);
    EXPECT_EQ(Get(StdStringHTTPRequestor(Server().Http("/counter?of=control-characters"), u"GET")), "0");
    EXPECT_THAT(log.GetMessages(), Not(testing::Contains(HasSubstr("X-Evil")))) << "no line of its own in there either";
}

// --- What hosts read in the log ---------------------------------------------------------------------------------------

TEST(HTTPRequestor, TellsOfTimeOutsAndFailures)
{
    TClientContext context;
    RequestInfo info;
    info.SetOperationTimeout(200);
    info.SetConnectTimeout(65'250);
    info.SetClientContext(&context);
    const std::string hang = Server().Http("/hang?ms=600").ToUTF8();
    {
        const CapturedLog log;
        EXPECT_THAT(FailureOf<CurlException>({Server().Http("/hang?ms=600"), u"GET", info}),
            testing::StartsWith("Communications error 28 downloading " + hang + " ("));
        const std::vector<std::string> lines = log.GetMessages();
        EXPECT_THAT(lines, testing::IsSupersetOf({
                               "Info: HTTPRequestor::DoWork verb: 'GET', url: '" + hang + "'",
                               "Info: Creating new internet web request for " + hang,
                               std::string("Info: Connection timeout for new web request is 1:05.250 (min:sec.msec)"),
                               std::string("Info: Operation timeout for new web request is 0:00.200 (min:sec.msec)"),
                           }));
        EXPECT_THAT(lines, testing::Contains(testing::StartsWith("Error: HTTPRequestor: network error 28: '")));
        EXPECT_THAT(lines, Not(testing::Contains(HasSubstr("session"))));
    }
    context.SetSessionOperationTimeout(3'723'004);   // the larger of the two holds
    {
        const CapturedLog log;
        EXPECT_EQ(Get(StdStringHTTPRequestor(Server().Http("/hang?ms=600"), u"GET", info)), "at last");
        EXPECT_THAT(log.GetMessages(),
            testing::IsSupersetOf({"Info: New operation timeout for session is 62:03.004 (min:sec.msec)",
                "Info: Updated web request timeout for session is 62:03.004 (min:sec.msec)"}));
    }
    context.SetSessionOperationTimeout(1);
    info.SetOperationTimeout(60'000);
    EXPECT_EQ(Get(StdStringHTTPRequestor(Server().Http("/hang?ms=100"), u"GET", info)), "at last");
    {
        const CapturedLog log;
        FailureOf<HTTPException>({Server().Http("/status/418"), u"GET"});
        EXPECT_THAT(log.GetMessages(),
            testing::Contains(testing::StartsWith("Error: HTTPRequestor::DoWork::HTTPException 418 ")));
    }
}

TEST(HTTPRequestor, WarnsOfAReplyThatIsNotCompressed)
{
    struct Case
    {
        const char* path;
        bool accepts;
        const char* warning;   // nullptr: none
    };
    for (const Case& row : {
             Case{"/gzip", true, nullptr},
             Case{"/bytes?n=10", false, nullptr},
             Case{"/bytes?n=0", true, nullptr},
             Case{"/bytes?n=10", true, "but no 'content-encoding' header was reported."},
             Case{"/deflate", true, "but 'content-encoding' was: 'deflate'"},
         })
    {
        const CapturedLog log;
        Get(StdStringHTTPRequestor(Server().Http(row.path), u"GET", RequestInfo(row.accepts)));
        const std::string start = "Warning: HTTPRequestor: Warning: Expected a gzip compressed response, ";
        if (row.warning != nullptr)
            EXPECT_THAT(log.GetMessages(), testing::Contains(start + row.warning));
        else
            EXPECT_THAT(log.GetMessages(), Not(testing::Contains(HasSubstr("Expected")))) << row.path;
    }
    const CapturedLog log;
    FailureOf<HTTPException>({Server().Http("/status/404"), u"GET", RequestInfo(true)});
    EXPECT_THAT(log.GetMessages(), testing::Contains(HasSubstr("Expected"))) << "of an error too";
}

TEST(HTTPRequestor, KeepsSecretsOutOfTheLog)
{
    const CapturedLog log;
    RequestInfo info;
    info.SetAuthenticationToken(u"s3cret");
    StdStringHTTPRequestor requestor(
        TString(u"http://me:s3cret@127.0.0.1:") + TString::FromUTF8(PortText()) + u"/status/500", u"POST", info);
    requestor.SetCredentials(u"user", u"s3cret");
    requestor.SetHeader(u"Cookie", u"s3cret");
    requestor.SetParameter(u"password", u"s3cret");
    EXPECT_THROW(requestor.GetResult(false), HTTPException);
    EXPECT_THAT(log.GetMessages(), Not(testing::Contains(HasSubstr("s3cret"))));
}

// --- Cancellation -----------------------------------------------------------------------------------------------------

TEST(HTTPRequestor, IsCancelledInEachPhase)
{
    struct Case
    {
        TString url;
        const char* why;
    };
    for (const Case& row : {
             Case{Server().Url("black_hole", "/"), "connecting"},
             Case{Server().Url("silent", "/"), "waiting"},
             Case{Server().Http("/bytes?n=1000&hang_after=500"), "receiving"},
         })
        for (const bool byHost : {false, true})
        {
            SCOPED_TRACE(row.why);
            StdStringHTTPRequestor requestor(row.url, u"GET");
            const auto start = std::chrono::steady_clock::now();
            std::thread canceller(
                [&]
                {
                    std::this_thread::sleep_for(milliseconds(100));
                    if (!byHost)
                        requestor.Cancel();
                });
            const CancellationScope scope(
                [&] { return byHost && std::chrono::steady_clock::now() - start > milliseconds(100); });
            EXPECT_THROW(requestor.GetResult(false), CancelledException);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            canceller.join();
        }
}

TEST(HTTPRequestor, StaysCancelled)
{
    const CapturedLog log;
    StdStringHTTPRequestor requestor(Server().Http("/echo?key=stays-cancelled"), u"GET");
    requestor.Cancel();
    requestor.Cancel();
    EXPECT_THROW(requestor.GetResult(false), CancelledException);
    EXPECT_EQ(Get(StdStringHTTPRequestor(Server().Http("/counter?of=stays-cancelled"), u"GET")), "0");
    EXPECT_THAT(log.GetMessages(),
        testing::Contains("Info: Cancelling HTTP Request GET http://127.0.0.1:" + PortText() + "/echo").Times(1));
}

// --- Progress ---------------------------------------------------------------------------------------------------------

struct Reports
{
    std::vector<double> fractions;
    std::vector<std::string> steps;
    TString message;
    std::uint64_t total = 0;
};

class ShowingContext : public TClientContext
{
public:
    explicit ShowingContext(Reports& reports) : m_reports(reports) {}

    std::unique_ptr<IProgressReporter> CreateProgressReporter(const TString& message, std::uint64_t total) override
    {
        struct Reporter : IProgressReporter
        {
            explicit Reporter(Reports& target) : reports(target) {}
            void ReportProgress(double fraction, const TString& step) override
            {
                reports.fractions.push_back(fraction);
                reports.steps.push_back(step.ToUTF8());
            }
            Reports& reports;
        };
        m_reports.message = message;
        m_reports.total = total;
        return std::make_unique<Reporter>(m_reports);
    }

private:
    Reports& m_reports;
};

struct RetryAtOnce : IHttpStatusHandlingPolicy
{
    int HandleHttpStatus(HTTPRequestor&) override { return kRetry; }
};

TEST(HTTPRequestor, ShowsItsProgress)
{
    struct Case
    {
        const char* path;
        std::size_t upload;
        std::uint64_t total;   // at the end of one of the steps; 0: not looked for
        const char* why;
    };
    for (const Case& row : {
             Case{"/bytes?n=3000000", 0, 3'000'000, "a download"},
             Case{"/take", 5'000'000, 5'000'000, "an upload"},
             Case{"/status/503?times=2&key=progress", 2'000'000, 0, "three attempts, answered before all is sent"},
         })
    {
        SCOPED_TRACE(row.why);
        Reports reports;
        ShowingContext context(reports);
        RequestInfo info;
        info.SetPolicyForHttpStatusCode(503, std::make_shared<RetryAtOnce>());
        info.SetClientContext(&context);
        StdStringHTTPRequestor requestor(
            Server().Http(row.path), row.upload == 0 ? u"GET" : u"POST", std::string(row.upload, 'x'), info);
        requestor.ExecuteWithProgress(u"Loading");
        EXPECT_EQ(reports.message, u"Loading");
        EXPECT_EQ(reports.total, row.upload);
        EXPECT_TRUE(std::is_sorted(reports.fractions.begin(), reports.fractions.end()));
        ASSERT_FALSE(reports.fractions.empty());
        EXPECT_EQ(reports.fractions.back(), 1.0);
        const TString total = HTTPRequest::FormatSize(row.total, 0, 2);   // in the language of the user
        if (row.total != 0)
        {
            EXPECT_THAT(reports.steps, testing::Contains(testing::EndsWith(" of " + total.ToUTF8())));
        }
    }
}

TEST(HTTPRequestor, AReporterMayEndTheRequest)
{
    struct Context : TClientContext
    {
        std::unique_ptr<IProgressReporter> CreateProgressReporter(const TString&, std::uint64_t) override
        {
            struct Reporter : IProgressReporter
            {
                void ReportProgress(double, const TString&) override { throw std::runtime_error("enough"); }
            };
            return std::make_unique<Reporter>();
        }
    } context;
    StdStringHTTPRequestor requestor(Server().Http("/bytes?n=100000"), u"GET");
    requestor.SetContext(&context);
    EXPECT_THROW(requestor.GetResult(true), std::runtime_error);
}

}   // namespace
