#pragma once

#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

// The libmpv functions Kestrel calls, from the module kestrel-mpv.so: libmpv and the hundred-odd
// libraries under it are loaded when the first clip is played, not with every program that links
// the application's libraries.
struct MpvFunctions {
    decltype(&mpv_create) create;
    decltype(&mpv_initialize) initialize;
    decltype(&mpv_terminate_destroy) terminateDestroy;
    decltype(&mpv_set_option_string) setOptionString;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&mpv_observe_property) observeProperty;
    decltype(&mpv_command) command;
    decltype(&mpv_command_ret) commandRet;
    decltype(&mpv_command_async) commandAsync;
    decltype(&mpv_set_property_async) setPropertyAsync;
    decltype(&mpv_get_property_async) getPropertyAsync;
    decltype(&mpv_free_node_contents) freeNodeContents;
    decltype(&mpv_set_property) setProperty;
    decltype(&mpv_get_property) getProperty;
    decltype(&mpv_wait_event) waitEvent;
    decltype(&mpv_error_string) errorString;
    // The render API, for a view drawing a player's frames.
    decltype(&mpv_render_context_create) renderContextCreate;
    decltype(&mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
    decltype(&mpv_render_context_update) renderContextUpdate;
    decltype(&mpv_render_context_render) renderContextRender;
    decltype(&mpv_render_context_report_swap) renderContextReportSwap;
    decltype(&mpv_render_context_free) renderContextFree;
};

namespace MpvModule {

inline constexpr char fileName[] = "kestrel-mpv.so";
inline constexpr char entryName[] = "kestrel_mpv_functions";

// libmpv's functions, opened on the first call from any thread; null when they cannot be loaded.
const MpvFunctions* functions();
// Why functions() is null; empty when it is not.
QString loadError();

}
