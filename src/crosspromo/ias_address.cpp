/*
 * Turns banner addresses from a feed into the forms used to fetch, store and log them. One
 * function splits an address into its base and the integer stamp after the question mark, and
 * another builds a flat file name from such a base and stamp. A third lets through only web
 * addresses and relative content paths, returning an empty string and a reason for anything else.
 * The functions keep no state between calls.
 */
#include "crosspromo/ias_address.h"

#include "platform/net/http.h"
#include "platform/net/web_request.h"

#include <charconv>
#include <limits>

namespace ias {
namespace {

// Long enough for any real banner name, short enough for every file system.
constexpr std::size_t kMaxStemChars = 64;
constexpr std::size_t kMaxExtensionChars = 8; // with its dot
constexpr std::size_t kLoggedChars = 160;
constexpr const char* kNamelessStem = "banner";

bool safe_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

std::string sanitised(const std::string& text) {
    std::string out;
    for (char c : text)
        out += safe_char(c) ? c : '_';
    return out;
}

} // namespace

ImageAddress split_image_address(const std::string& address) {
    ImageAddress a;
    const std::size_t q = address.find('?');
    a.base = address.substr(0, q);
    if (q == std::string::npos) return a;
    const std::size_t end = address.find('?', q + 1);
    const std::string stamp = address.substr(q + 1, end == std::string::npos ? std::string::npos : end - q - 1);
    std::int32_t value = 0;
    const char* first = stamp.data();
    const char* last = stamp.data() + stamp.size();
    if (!stamp.empty() && *first == '+') ++first; // "+17" reads as 17, as integer parsing usually allows
    // The whole text must be a number that fits 32 bits: "17" is taken, while "17&x=1", "" or
    // "99999999999" leave the stamp at its default.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && ptr == last && first != last) a.stamp = value;
    return a;
}

// "art/My Pic.png" with stamp 17 becomes "My_Pic_17.png", so a new stamp gives a new file name.
std::string device_file_name(const std::string& base_address, std::int32_t stamp) {
    // The file name is what follows the last separator; a fragment is not part of it.
    std::string name = base_address.substr(0, base_address.find('#'));
    const std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string::npos) name.erase(0, cut + 1);

    std::string stem = name, extension;
    const std::size_t dot = name.find_last_of('.');
    // A dot in first place starts no extension: ".png" is all stem and ends up as "png".
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    stem = sanitised(stem);
    extension = sanitised(extension);
    while (!stem.empty() && stem.front() == '.')
        stem.erase(0, 1);
    if (stem.size() > kMaxStemChars) stem.resize(kMaxStemChars);
    // An overlong extension is dropped whole, not cut.
    if (extension.size() > kMaxExtensionChars || extension == ".") extension.clear();
    // Also true for an empty stem, as when the address ends in a separator.
    if (stem.find_first_not_of('.') == std::string::npos) stem = kNamelessStem;
    return stem + "_" + std::to_string(stamp) + extension;
}

std::string fetchable_address(const std::string& address, const std::string& content_dir, std::string& why) {
    const std::string scheme = eng::url_scheme(address);
    if (scheme == "http" || scheme == "https") {
        // Without the cast, bytes above 0x7f would be negative where char is signed and be refused
        // as control characters.
        for (char c : address)
            if (static_cast<unsigned char>(c) < 0x21 || c == 0x7f) {
                why = "control character or space in the address";
                return {};
            }
        return address;
    }
    if (address.rfind(kContentScheme, 0) == 0) {
        std::string path = address.substr(std::string(kContentScheme).size());
        path = path.substr(0, path.find('?'));
        if (path.empty() || path.front() == '/') {
            why = "a content address needs a relative path";
            return {};
        }
        for (char c : path)
            if (!safe_char(c) && c != '/') {
                why = "unexpected character in a content path";
                return {};
            }
        // The bound includes path.size() so that a trailing slash yields one last empty part: "a/"
        // is refused at position 2.
        for (std::size_t at = 0; at <= path.size();) {
            const std::size_t slash = std::min(path.find('/', at), path.size());
            const std::string part = path.substr(at, slash - at);
            if (part.empty() || part == "." || part == "..") {
                why = "a content path may not hold empty, \".\" or \"..\" parts";
                return {};
            }
            at = slash + 1;
        }
        return eng::file_url(content_dir + "/" + path);
    }
    why = "scheme not allowed: " + (scheme.empty() ? std::string("(none)") : scheme);
    return {};
}

// Control characters become '?' so that an address cannot break the log line.
std::string for_log(const std::string& address) {
    std::string shown = address.substr(0, kLoggedChars);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return address.size() > kLoggedChars ? shown + "..." : shown;
}

} // namespace ias
