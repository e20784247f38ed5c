/*
 * Decides whether a redirect answer is followed, and to what address. follow checks the status
 * with isRedirect and parses the requested address with originOf. It then resolves the location
 * against that address and parses the result again, returning it only when scheme, host and port
 * match the request. Origin holds those parsed parts plus the offset where the path starts, which
 * root-relative locations need.
 */
#include "ServiceRedirect.h"

namespace ServiceRedirect
{
namespace
{
struct Origin
{
    juce::String scheme, host;
    int port = 0;
    int endOfAuthority = 0; // where the path begins in the address
};

// Scheme, host and port of an absolute http or https address; false for
// anything else, including addresses with user information ("user@host"),
// where host and port are easy to misread.
bool originOf (const juce::String& address, Origin& origin)
{
    const int schemeEnd = address.indexOf ("://");

    if (schemeEnd <= 0)
        return false;

    origin.scheme = address.substring (0, schemeEnd).toLowerCase();

    if (origin.scheme != "http" && origin.scheme != "https")
        return false;

    const int start = schemeEnd + 3;
    int end = start;

    while (end < address.length() && ! juce::String ("/?#").containsChar (address[end]))
        ++end;

    const auto authority = address.substring (start, end);

    if (authority.isEmpty() || authority.containsAnyOf ("@\\"))
        return false;

    juce::String host = authority, portText;

    // A bracketed host keeps its brackets; only a colon after ']' starts a port, so the colons
    // inside do not split it.
    if (authority.startsWithChar ('['))
    {
        const int close = authority.indexOfChar (']');

        if (close < 0)
            return false;

        host = authority.substring (0, close + 1);
        const auto rest = authority.substring (close + 1);

        if (rest.isNotEmpty())
        {
            if (! rest.startsWithChar (':'))
                return false;

            portText = rest.substring (1);

            if (portText.isEmpty())
                return false;
        }
    }
    else if (const int colon = authority.indexOfChar (':'); colon >= 0)
    {
        host = authority.substring (0, colon);
        portText = authority.substring (colon + 1);

        if (portText.isEmpty())
            return false;
    }

    // A port must be one to five decimal digits.
    if (host.isEmpty() || (portText.isNotEmpty() && (! portText.containsOnly ("0123456789") || portText.length() > 5)))
        return false;

    origin.host = host.toLowerCase();
    origin.port = portText.isNotEmpty() ? portText.getIntValue() : (origin.scheme == "https" ? 443 : 80);
    origin.endOfAuthority = end;
    return true;
}

bool isRedirect (int statusCode, bool post)
{
    if (statusCode == 307 || statusCode == 308)
        return true;

    return ! post && (statusCode == 301 || statusCode == 302 || statusCode == 303);
}
} // namespace

juce::String follow (const juce::String& requestedAddress, int statusCode, const juce::String& location, bool post)
{
    Origin from;

    if (! isRedirect (statusCode, post) || ! originOf (requestedAddress, from))
        return {};

    const auto trimmed = location.trim();

    // Blanks or control characters inside would reach the HTTP client as they are.
    for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return {};

    juce::String target;

    if (trimmed.startsWith ("//"))
        target = from.scheme + ":" + trimmed;
    else if (trimmed.startsWithChar ('/'))
        target = requestedAddress.substring (0, from.endOfAuthority) + trimmed;
    else
        target = trimmed;

    Origin to;

    // A location in any other form, such as a bare relative path, lacks an http or https scheme
    // and fails here.
    if (! originOf (target, to) || to.scheme != from.scheme || to.host != from.host || to.port != from.port)
        return {};

    return target;
}

juce::String locationOf (const juce::StringPairArray& responseHeaders)
{
    return responseHeaders.getValue ("Location", {});
}
} // namespace ServiceRedirect
