#pragma once

struct heif_decoder_plugin;

// A libheif decoder for HEVC pictures on libde265 with worker threads of its own. libheif's built-in
// libde265 decoder starts a single worker, so a picture coded in parallel rows or tiles (as cameras
// and x265 write them) is still decoded row after row; this one decodes those rows side by side.
// Registered with a higher priority than the built-in one, which stays available by its id.
namespace HevcDecoderPlugin {

inline constexpr char idName[] = "kestrel-libde265";
// The built-in decoder's id.
inline constexpr char builtInIdName[] = "libde265";

// The plugin, its decoders each starting `threads` workers (clamped to 1 … 32); the same plugin
// for the whole process, made on the first call.
const heif_decoder_plugin* plugin(int threads);

}
