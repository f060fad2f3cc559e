// What the version resource of the Windows build carries; a browser found
// the plug-in and its MIME type through these values.
#pragma once

namespace npgrabber {

constexpr char kMimeType[] = "application/x-mvsnipvane-plugin-chrome";
constexpr char kProductName[] = "MV Snipvane for chrome";
constexpr char kInternalName[] = "MV Snipvane for chrome";
constexpr char kFileDescription[] = "npapi plugin Chrome Windows.";
constexpr char kOriginalFilename[] = "npgrabber.dll";

}  // namespace npgrabber
