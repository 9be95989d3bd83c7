// The entry point of kestrel-mpv.so, the one symbol the module exports.
#include "media/MpvModule.h"

// C linkage keeps the symbol unmangled, so it can be found under the string in
// MpvModule::entryName.
extern "C" __attribute__((visibility("default"))) const MpvFunctions* kestrel_mpv_functions()
{
    // Filled by position, so the order must match the members of MpvFunctions: setProperty and
    // getProperty have the same type, and swapping them would still compile.
    static const MpvFunctions functions{
        &mpv_create,
        &mpv_initialize,
        &mpv_terminate_destroy,
        &mpv_set_option_string,
        &mpv_set_wakeup_callback,
        &mpv_observe_property,
        &mpv_command,
        &mpv_command_ret,
        &mpv_command_async,
        &mpv_set_property_async,
        &mpv_get_property_async,
        &mpv_free_node_contents,
        &mpv_set_property,
        &mpv_get_property,
        &mpv_wait_event,
        &mpv_error_string,
        &mpv_render_context_create,
        &mpv_render_context_set_update_callback,
        &mpv_render_context_update,
        &mpv_render_context_render,
        &mpv_render_context_report_swap,
        &mpv_render_context_free,
    };
    return &functions;
}
