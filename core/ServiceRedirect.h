#pragma once

// Redirects of the requests to the maker's web service. The framework's HTTP
// client follows any redirect to any address over any protocol its library
// speaks; the requests here follow them by hand, and only where they stay on
// the service that was configured.
#include <juce_core/juce_core.h>

namespace ServiceRedirect
{
// As many as the framework follows by default.
constexpr int maxRedirects = 5;

// The address a redirect answer leads to, or empty when it is not followed:
// the status is no redirect (301, 302, 303, 307, 308; a POST follows only 307
// and 308, which keep its body), the location is missing or malformed, or it
// leaves the scheme, host or port of the requested address, or that address
// is not HTTP(S) itself. The location may be absolute, start at the root
// ("/path") or name only the scheme's part ("//host/path").
juce::String follow (const juce::String& requestedAddress, int statusCode, const juce::String& location, bool post);

// The location header of a response's headers ("" when absent). The
// framework's libcurl reader drops the first header line of a response, so a
// location sent first is not seen, and that redirect not followed.
juce::String locationOf (const juce::StringPairArray& responseHeaders);
}
