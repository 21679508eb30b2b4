// The engine's web request as timed routines use it: one GET of an http(s) address or a local file,
// run off the main thread and awaited with co_await, giving an error text (empty on success), the raw
// bytes and, when asked for, the decoded picture. A picture that does not decode is an error of the
// request, so a banner never shows half a download.
#pragma once
#include <memory>
#include <string>

#include "platform/core/routine.h"
#include "platform/image/picture.h"
#include "platform/net/http.h"

namespace eng {

struct WebResponse {
    std::string error; // empty on success
    std::string bytes; // the body as received (kept for error answers too)
    std::shared_ptr<const Picture> picture; // set on success when the request asked for a picture
};

struct WebRequestOptions {
    HttpLimits limits;
    bool picture = false; // decode the body as a PNG or JPEG picture
};

// http, https and file:// addresses; any other scheme is refused without a request. Local files are
// read only when they are regular files, within the same size limit. The answer is resolved on the
// main thread.
Async<WebResponse> web_request(std::string url, WebRequestOptions options);

// "file://" and the path, with every byte outside the unreserved set and "/" percent-encoded, so a path
// with spaces or "#" is one address.
std::string file_url(const std::string& path);

} // namespace eng
