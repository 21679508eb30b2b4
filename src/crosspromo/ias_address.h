// The address rules of the cross-promotion feed: which addresses may be fetched, how an image address
// splits into its base and version stamp, and the device file a picture is kept in. Feed contents come
// from outside, so each of these is written to hold against hostile text.
#pragma once
#include <cstdint>
#include <string>

namespace ias {

// Addresses inside the shipped content folder: "content:" and a relative path ("content:crosspromo/ad/1.json").
inline constexpr const char* kContentScheme = "content:";

struct ImageAddress {
    std::string base;  // the part before the first "?"
    std::int32_t stamp = 0; // the version stamp after it; 0 when absent or not a 32-bit integer
};
ImageAddress split_image_address(const std::string& address);

// The cache file of a picture: the base address's file name without extension, "_", the stamp and
// the extension ("…/racer.png" with 17 gives "racer_17.png"). Only letters, digits, "-", "_" and "."
// survive (anything else becomes "_"), the name never starts with a dot and is bounded in length, so
// the result is always a plain name inside the cache folder.
std::string device_file_name(const std::string& base_address, std::int32_t stamp);

// What to request for a feed or picture address: an http or https address as it is, a content
// address as the file:// address of that file under content_dir. Empty, with `why` set, for anything
// else (another scheme, a content path that climbs out with "..", odd characters).
std::string fetchable_address(const std::string& address, const std::string& content_dir, std::string& why);

// An address shortened and stripped of control characters for a log line.
std::string for_log(const std::string& address);

} // namespace ias
