// libmpv, loaded when playback first needs it. With FFmpeg it brings some 170 shared
// libraries, which would otherwise be loaded and relocated at every start, before the first
// picture, and stay resident while no clip plays. The program links none of them: the
// libmpv calls the media layer makes land here and go on to the library, opened on the
// first call: the first clip pays for it, about what mpv itself pays at its start.
#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/stream_cb.h>
#include <stdlib.h>

// The shared object of the client API this code is compiled against.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "libmpv.so.2 carries client API 2.x");

namespace kv {
namespace {

// The sound libraries libmpv tries its audio outputs with print their own diagnostics on
// stderr, about 18 lines for every clip on a machine without a sound device. libmpv reports
// what matters through its log (media_events.cpp), so they are quietened: PipeWire's log
// level (unless the user set one) before the library is loaded, ALSA's error printer after.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void* LoadLibrary() {
  // The first call comes from the user-interface thread before any libmpv thread exists,
  // and no other thread of the program reads the environment.
  setenv("PIPEWIRE_DEBUG", "0", 0);
  void* library = dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  // libasound is one of libmpv's own libraries, so the handle finds it.
  using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
  if (auto* setHandler =
          reinterpret_cast<int (*)(AlsaErrorHandler)>(dlsym(library, "snd_lib_error_set_handler")))
    setHandler(IgnoreAlsaError);
  return library;
}

void* Library() {
  // Thread-safe once: the teardown thread a shutdown hands the handle to calls in too.
  static void* const library = LoadLibrary();
  return library;
}

void* Symbol(const char* name) {
  void* library = Library();
  return library != nullptr ? dlsym(library, name) : nullptr;
}

}  // namespace

}  // namespace kv

// Each call goes to the library's function of the same name. Without the library, the
// handle and the render context cannot be made (so the others are never reached with one),
// and the error text says what is missing.
#define KV_MPV(ret, name, params, args, missing)                                   \
  extern "C" ret name params {                                                     \
    static const auto fn = reinterpret_cast<decltype(&::name)>(kv::Symbol(#name)); \
    if (fn == nullptr) return missing;                                             \
    return fn args;                                                                \
  }

KV_MPV(const char*, mpv_error_string, (int error), (error), "libmpv cannot be loaded")
KV_MPV(void, mpv_free, (void* data), (data), void())
KV_MPV(mpv_handle*, mpv_create, (void), (), nullptr)
KV_MPV(int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNINITIALIZED)
KV_MPV(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx), void())
KV_MPV(void, mpv_free_node_contents, (mpv_node * node), (node), void())
KV_MPV(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
       (ctx, name, data), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args),
       MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_command_ret, (mpv_handle * ctx, const char** args, mpv_node* result),
       (ctx, args, result), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
       (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
       (ctx, name, data), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_get_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
       (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
KV_MPV(char*, mpv_get_property_string, (mpv_handle * ctx, const char* name), (ctx, name), nullptr)
KV_MPV(int64_t, mpv_get_time_us, (mpv_handle * ctx), (ctx), 0)
KV_MPV(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), nullptr)
KV_MPV(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void* d), void* d),
       (ctx, cb, d), void())
KV_MPV(int, mpv_hook_add,
       (mpv_handle * ctx, uint64_t reply_userdata, const char* name, int priority),
       (ctx, reply_userdata, name, priority), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_request_log_messages, (mpv_handle * ctx, const char* min_level), (ctx, min_level),
       MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_observe_property,
       (mpv_handle * ctx, uint64_t reply_userdata, const char* name, mpv_format format),
       (ctx, reply_userdata, name, format), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_hook_continue, (mpv_handle * ctx, uint64_t id), (ctx, id), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_stream_cb_add_ro,
       (mpv_handle * ctx, const char* protocol, void* user_data, mpv_stream_cb_open_ro_fn open_fn),
       (ctx, protocol, user_data, open_fn), MPV_ERROR_UNINITIALIZED)
KV_MPV(int, mpv_render_context_create,
       (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params), (res, mpv, params),
       MPV_ERROR_UNINITIALIZED)
KV_MPV(void, mpv_render_context_set_update_callback,
       (mpv_render_context * ctx, mpv_render_update_fn callback, void* callback_ctx),
       (ctx, callback, callback_ctx), void())
KV_MPV(int, mpv_render_context_get_info, (mpv_render_context * ctx, mpv_render_param param),
       (ctx, param), MPV_ERROR_UNINITIALIZED)
KV_MPV(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
KV_MPV(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params),
       (ctx, params), MPV_ERROR_UNINITIALIZED)
KV_MPV(void, mpv_render_context_report_swap, (mpv_render_context * ctx), (ctx), void())
KV_MPV(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx), void())
