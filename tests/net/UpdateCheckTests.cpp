#include "tests/net/LinkTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "window/PluginEditor.h"
#include "window/UpdateBanner.h"
#include "net/UpdateCheck.h"
#include "core/ServiceRedirect.h"

#include <gtest/gtest.h>

using namespace linktest;

TEST (UpdateCheck, VersionsCompareNumberByNumber)
{
    const struct { const char* text; std::array<int, 3> parsed; bool newer; } cases[] = {
        { "0.7.1", { 0, 7, 1 }, true },
        { "0.7.0", { 0, 7, 0 }, false },
        { "0.6.9", { 0, 6, 9 }, false },
        { "0.10.0", { 0, 10, 0 }, true },
        { "1", { 1, 0, 0 }, true },
        { "1.2", { 1, 2, 0 }, true },
        { "V1.0.0", { 0, 0, 0 }, false },
        { " 0.8", { 0, 8, 0 }, true },
        { "0..9", { 0, 0, 9 }, false },
        { "0.7.1-beta", { 0, 7, 1 }, true },
        { "", { 0, 0, 0 }, false },
        { "99999999999999999999.0.0", { 2147483647, 0, 0 }, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (parseVersion (c.text), c.parsed) << c.text;
        EXPECT_EQ (isNewerThanCurrentVersion (c.text), c.newer) << c.text;
    }
}

TEST (UpdateCheck, TheLatestValueIsFoundAsPlainText)
{
    const struct { const char* response; const char* latest; } cases[] = {
        { R"({"latest":"0.8.0"})", "0.8.0" },
        { R"({"notes":"x","latest":"1.0.0","latest":"2.0.0"})", "1.0.0" },
        { R"({"latest": "1.0.0"})", "" },
        { R"({"latest":""})", "" },
        { R"({"latest":"0.9)", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findLatestVersion (c.response), juce::String (c.latest)) << c.response;
}

TEST (UpdateCheck, ServiceRepliesSetTheStateOnlyForNewerVersions)
{
    const struct { std::string body; bool available; const char* latest; int status = 200; } cases[] = {
        { R"({"latest":"0.7.1"})", true, "0.7.1" },
        { R"({"latest":"0.7.1"})", false, "", 404 },
        { R"({"latest":"0.7.1"})", false, "", 500 },
        { R"({"latest":"0.7.0"})", false, "0.7.0" },
        { R"({"latest":"0.6.9"})", false, "0.6.9" },
        { R"({"latest":"0.10.0"})", true, "0.10.0" },
        { R"({"latest": "1.0.0"})", false, "" },
        { "<html>nothing here</html>", false, "" },
        // The body is read up to a cap: a value past it is never seen.
        { std::string (ServiceTask::maxResponseBytes, ' ') + R"({"latest":"9.0.0"})", false, "" },
        { std::string (ServiceTask::maxResponseBytes - 40, ' ') + R"({"latest":"9.0.0"})", true, "9.0.0" },
    };

    for (const auto& c : cases)
    {
        HttpStub stub (c.body, true, c.status);
        UpdateState state;
        ServiceTask task;
        runUpdateCheck (state, task, stub.baseUrl());

        EXPECT_EQ (state.isUpdateAvailable(), c.available) << c.body.substr (0, 40);
        EXPECT_EQ (state.getLatestVersion(), juce::String (c.latest));
        ASSERT_EQ (stub.requests().size(), 1u);
        EXPECT_EQ (stub.requests()[0].method, "GET");
        EXPECT_EQ (stub.requests()[0].target, "/api/version");
    }

    // A later reply that is not newer keeps the flag.
    UpdateState state;
    state.report ("0.8.0");
    state.report ("0.6.0");
    EXPECT_TRUE (state.isUpdateAvailable());
    EXPECT_EQ (state.getLatestVersion(), "0.6.0");
}

TEST (ServiceRedirect, OnlyRedirectsWithinTheRequestedOriginAreFollowed)
{
    const juce::String from = "http://127.0.0.1:8000/api/version";
    const struct { int status; const char* location; bool post; const char* followed; } cases[] = {
        { 302, "/api/v2/version", false, "http://127.0.0.1:8000/api/v2/version" },
        { 301, "http://127.0.0.1:8000/x", false, "http://127.0.0.1:8000/x" },
        { 303, "HTTP://127.0.0.1:8000/x", false, "HTTP://127.0.0.1:8000/x" },
        { 307, "//127.0.0.1:8000/x", true, "http://127.0.0.1:8000/x" },
        { 308, " /x ", true, "http://127.0.0.1:8000/x" },
        { 302, "/x", true, "" },                                 // a POST keeps its body only through 307 and 308
        { 200, "/x", false, "" },                                // no redirect
        { 302, "", false, "" },
        { 302, "http://127.0.0.1:8001/x", false, "" },           // another port
        { 302, "http://127.0.0.1/x", false, "" },                // the default port is another one
        { 302, "https://127.0.0.1:8000/x", false, "" },          // another scheme
        { 302, "ftp://127.0.0.1:8000/x", false, "" },
        { 302, "file:///etc/passwd", false, "" },
        { 302, "http://localhost:8000/x", false, "" },           // another host name
        { 302, "http://127.0.0.1:8000@10.0.0.1/x", false, "" },  // user information hides the host
        { 302, "http://127.0.0.1:8000\\@10.0.0.1/x", false, "" },
        { 302, "//10.0.0.1:8000/x", false, "" },
        { 302, "x", false, "" },                                 // relative paths are not taken
        { 302, "/x y", false, "" },
        { 302, "/x\r\nHost: 10.0.0.1", false, "" },
        { 302, "http://127.0.0.1:80000/x", false, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ServiceRedirect::follow (from, c.status, c.location, c.post), juce::String (c.followed)) << c.location;

    EXPECT_EQ (ServiceRedirect::follow ("https://a.example/api", 302, "https://A.EXAMPLE:443/b", false), "https://A.EXAMPLE:443/b");
    EXPECT_EQ (ServiceRedirect::follow ("ftp://a.example/api", 302, "/b", false), "");
}

TEST (UpdateCheck, RedirectsLeadingAwayFromTheServiceAreNotFollowed)
{
    HttpStub elsewhere (R"({"latest":"0.9.0"})"); // another port of this host
    const auto elsewherePort = elsewhere.baseUrl().substr (elsewhere.baseUrl().rfind (':') + 1);

    const struct { std::string location; bool available; } cases[] = {
        { "/api/v2/version", true },
        { "{self}/api/v2/version", true },
        { elsewhere.baseUrl() + "/api/version", false },
        { "ftp://127.0.0.1:" + elsewherePort + "/api/version", false },
        { "//127.0.0.1:" + elsewherePort + "/api/version", false },
    };

    for (const auto& c : cases)
    {
        HttpStub service ("");
        auto location = c.location;
        if (location.rfind ("{self}", 0) == 0)
            location = service.baseUrl() + location.substr (6);

        service.route ("/api/version", { 302, "", location });
        service.route ("/api/v2/version", { 200, R"({"latest":"0.7.1"})", {} });

        UpdateState state;
        ServiceTask task;
        runUpdateCheck (state, task, service.baseUrl());
        EXPECT_EQ (state.isUpdateAvailable(), c.available) << location;
        EXPECT_EQ (service.requests().size(), c.available ? 2u : 1u) << location;
    }

    EXPECT_EQ (elsewhere.connections(), 0);

    // A redirect to itself ends after as many as the framework would follow.
    HttpStub loop ("");
    loop.route ("/api/version", { 302, "", "/api/version" });
    UpdateState state;
    ServiceTask task;
    runUpdateCheck (state, task, loop.baseUrl());
    EXPECT_FALSE (state.isUpdateAvailable());
    EXPECT_EQ ((int) loop.requests().size(), ServiceRedirect::maxRedirects + 1);
}

TEST (UpdateCheck, NoRequestLeavesWithoutAServiceURLOrWhileOffline)
{
    HttpStub stub (R"({"latest":"0.9.0"})");
    ScopedEnvironment env;
    env.set ("QUAVERLY_SERVICE_URL", stub.baseUrl());

    ServiceTask task;
    startUpdateCheck (task); // the test environment is offline
    task.cancelAndJoin();
    EXPECT_EQ (serviceBaseUrl(), "");

    env.unset ("QUAVERLY_OFFLINE");
    env.set ("QUAVERLY_SERVICE_URL", "");
    startUpdateCheck (task);
    task.cancelAndJoin();
    EXPECT_EQ (stub.connections(), 0);

    env.set ("QUAVERLY_SERVICE_URL", stub.baseUrl() + "/");
    EXPECT_EQ (serviceBaseUrl().toStdString(), stub.baseUrl());
}

TEST (UpdateCheck, AHungRequestIsCancelledAndJoined)
{
    HttpStub silent ("", false);
    ServiceTask task;
    std::atomic<bool> connected { true };
    task.launch ([&] (ServiceTask& self)
    {
        connected = self.request (juce::URL (juce::String (silent.baseUrl()) + "/api/version"), {}, {}, true).connected;
    });

    ASSERT_TRUE (eventually ([&] { return silent.requests().size() == 1; }));
    task.cancelAndJoin(); // returns although the server never answers
    EXPECT_FALSE (connected.load());
}

TEST (Heartbeat, PostsItsJsonBodyWithKeysInOrder)
{
    HttpStub stub ("{}");
    ServiceTask task;
    postHeartbeat (task, stub.baseUrl(), makeHeartbeatBody ("0123456789abcdef0123456789abcdef", ""));

    const auto requests = stub.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].target, "/api/heartbeat");
    EXPECT_EQ (requests[0].contentType, "application/json");
    EXPECT_EQ (requests[0].contentTypeCount, 1);

    const auto body = juce::JSON::parse (juce::String (requests[0].body));
    auto* object = body.getDynamicObject();
    ASSERT_NE (object, nullptr) << requests[0].body;
    const auto& properties = object->getProperties();
    ASSERT_EQ (properties.size(), 4);
    const char* keys[] = { "session_id", "version", "os", "daw" };
    const char* values[] = { "0123456789abcdef0123456789abcdef", "0.7.0", "Linux", "Unknown DAW" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (properties.getName (i).toString(), keys[i]);
        EXPECT_EQ (properties.getValueAt (i).toString(), values[i]);
    }

    EXPECT_FALSE (requests[0].body.find ('\n') != std::string::npos); // one line
    EXPECT_TRUE (makeHeartbeatBody ("s", "Bitwig Studio").contains ("\"Bitwig Studio\""));
}

TEST (Heartbeat, ARedirectKeepsTheBodyWithinTheServiceAndGoesNowhereElse)
{
    HttpStub elsewhere ("{}");
    HttpStub service ("{}");
    service.route ("/api/heartbeat", { 307, "", "/api/heartbeat2" });
    service.route ("/api/heartbeat2", { 307, "", elsewhere.baseUrl() + "/api/heartbeat" });

    ServiceTask task;
    postHeartbeat (task, service.baseUrl(), makeHeartbeatBody ("s", "Host"));

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].method, "POST");
    EXPECT_EQ (requests[1].target, "/api/heartbeat2");
    EXPECT_EQ (requests[1].body, requests[0].body);
    EXPECT_EQ (elsewhere.connections(), 0);
}

TEST (Heartbeat, APlugInGoneBeforeTheDelayCancelsItsHeartbeat)
{
    HttpStub stub ("{}");
    ServiceTask task;
    task.launch ([&] (ServiceTask& self) { QuaverlyAudioProcessor::sendHeartbeat (self, stub.baseUrl(), "Host"); });
    task.cancelAndJoin(); // returns at once instead of after the delay
    EXPECT_EQ (stub.connections(), 0);
}

TEST (UpdateBanner, PaintsItsFixedColoursAndTheReportedVersion)
{
    EXPECT_EQ (UpdateBanner::messageFor ("0.8.0"), "Update Available: v0.8.0 is out now.");

    UpdateBanner banner;
    banner.setSize (400, 26);
    juce::Image image (juce::Image::ARGB, 400, 26, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        banner.paintEntireComponent (g, false);
    }

    EXPECT_EQ (image.getPixelAt (1, 13), juce::Colour (0xff22c55e));   // stripe
    EXPECT_EQ (image.getPixelAt (6, 2), juce::Colour (0xff0f172a));    // background
    EXPECT_EQ (image.getPixelAt (398, 13), juce::Colour (0xff0f172a)); // right of the button
    // The button area: white at alpha 38 over the background.
    const auto expected = juce::Colour (0xff0f172a).overlaidWith (juce::Colour::fromRGBA (255, 255, 255, 38));
    const auto button = image.getPixelAt (315, 6);
    EXPECT_NEAR (button.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (button.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (button.getBlue(), expected.getBlue(), 1);
}

// Runs last in this program's order of declaration: it sets the process-wide
// state, which nothing ever clears.
TEST (UpdateBanner, TheWindowShowsItWhenACheckFoundANewerVersion)
{
    HttpStub stub (R"({"latest":"0.7.1"})");
    ScopedEnvironment env;
    env.unset ("QUAVERLY_OFFLINE");
    env.set ("QUAVERLY_SERVICE_URL", stub.baseUrl());

    ServiceTask task;
    startUpdateCheck (task);
    ASSERT_TRUE (eventually ([] { return UpdateState::get().isUpdateAvailable(); }));
    task.cancelAndJoin();
    env.set ("QUAVERLY_OFFLINE", "1");

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    auto& banner = editor.getUpdateBanner();
    EXPECT_FALSE (banner.isVisible()); // until the timer looks
    EXPECT_EQ (editor.getPianoRoll().getY(), 46);

    editor.timerCallback();
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (6, 46, 988, 26));
    EXPECT_EQ (editor.getPianoRoll().getBounds(), juce::Rectangle<int> (6, 76, 988, 568));
    EXPECT_EQ (UpdateState::get().getLatestVersion(), "0.7.1");
}
