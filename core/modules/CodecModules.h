#pragma once

// The codec modules nothing needs before the first card is shown.
namespace CodecModules {

// Opens them on the shared pool, once, so that the first photo of the cull does not wait for the
// dynamic linker; any thread. Loading is the same as on first use: a module that is missing stays
// missing and says why where its pictures would be.
void preloadInBackground();

}
