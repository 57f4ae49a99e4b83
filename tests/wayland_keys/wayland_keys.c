/* Keys for end-to-end tests on a Wayland compositor, from virtual keyboards that stay for the
 * whole test (wtype makes a new keyboard for every call, and Xwayland clients then read its
 * keys wrongly). One keyboard exists from the start; commands, one a line on stdin:
 *
 *   key NAME     press and release the key of the xkb keysym NAME (Return, Escape, Down, a...),
 *                with Shift held when the us layout needs it, on the newest keyboard
 *   add [LAYOUT] add another keyboard to the seat (a remote's receiver waking up), with the
 *                keymap of the xkb layout LAYOUT (us when not given)
 *   remove       remove the newest keyboard (with the last one gone the seat has none)
 *
 * Each command is answered on stdout with "ok" once the compositor has handled it, or with
 * "error: ..." (the tool goes on). The tool ends at the end of its input. */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

enum { kMaxKeyboards = 16 };

struct Keyboard {
  struct zwp_virtual_keyboard_v1* device;
  struct xkb_keymap* keymap;
};

struct Tool {
  struct wl_display* display;
  struct wl_seat* seat;
  struct zwp_virtual_keyboard_manager_v1* manager;
  struct xkb_context* context;
  struct Keyboard keyboards[kMaxKeyboards];
  int keyboardCount;
};

static void OnGlobal(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
  struct Tool* tool = data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && tool->seat == NULL) {
    tool->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    tool->manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  }
}

static void OnGlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

static uint32_t NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

/* A new keyboard with the keymap of an xkb layout, which the compositor maps from a memfd. */
static int AddKeyboard(struct Tool* tool, const char* layout) {
  if (tool->keyboardCount == kMaxKeyboards) return -1;
  const struct xkb_rule_names names = {"evdev", "pc105", layout, "", ""};
  struct xkb_keymap* keymap =
      xkb_keymap_new_from_names(tool->context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == NULL) return -1;
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  const size_t size = text != NULL ? strlen(text) + 1 : 0;
  const int written = fd >= 0 && text != NULL && write(fd, text, size) == (ssize_t)size;
  free(text);
  if (!written) {
    if (fd >= 0) close(fd);
    xkb_keymap_unref(keymap);
    return -1;
  }
  struct zwp_virtual_keyboard_v1* device =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(tool->manager, tool->seat);
  zwp_virtual_keyboard_v1_keymap(device, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  close(fd);
  tool->keyboards[tool->keyboardCount++] = (struct Keyboard){device, keymap};
  return wl_display_roundtrip(tool->display) < 0 ? -1 : 0;
}

struct KeyLookup {
  xkb_keysym_t wanted;
  xkb_keycode_t code;
  xkb_level_index_t level;
};

static void FindKey(struct xkb_keymap* keymap, xkb_keycode_t code, void* data) {
  struct KeyLookup* lookup = data;
  if (lookup->code != XKB_KEYCODE_INVALID) return;
  const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, code, 0);
  /* Level 1 (unshifted) and level 2 (Shift) are all a us keymap needs here. */
  for (xkb_level_index_t level = 0; level < levels && level < 2; ++level) {
    const xkb_keysym_t* syms = NULL;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms);
    if (n == 1 && syms[0] == lookup->wanted) {
      lookup->code = code;
      lookup->level = level;
      return;
    }
  }
}

static int TypeKey(struct Tool* tool, const char* name) {
  if (tool->keyboardCount == 0) return -1;
  xkb_keysym_t sym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
  if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name, XKB_KEYSYM_CASE_INSENSITIVE);
  if (sym == XKB_KEY_NoSymbol) return -1;
  const struct Keyboard* newest = &tool->keyboards[tool->keyboardCount - 1];
  struct KeyLookup lookup = {sym, XKB_KEYCODE_INVALID, 0};
  xkb_keymap_key_for_each(newest->keymap, FindKey, &lookup);
  if (lookup.code == XKB_KEYCODE_INVALID) return -1;
  struct zwp_virtual_keyboard_v1* keyboard = newest->device;
  const uint32_t shift = 1u << xkb_keymap_mod_get_index(newest->keymap, XKB_MOD_NAME_SHIFT);
  /* Wayland's key numbers are the evdev codes, xkb's less 8. */
  const uint32_t key = lookup.code - 8;
  if (lookup.level == 1) zwp_virtual_keyboard_v1_modifiers(keyboard, shift, 0, 0, 0);
  zwp_virtual_keyboard_v1_key(keyboard, NowMs(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
  if (wl_display_roundtrip(tool->display) < 0) return -1;
  /* A client sees the press and the release in separate dispatches, as from a real keyboard. */
  usleep(20 * 1000);
  zwp_virtual_keyboard_v1_key(keyboard, NowMs(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
  if (lookup.level == 1) zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
  return wl_display_roundtrip(tool->display) < 0 ? -1 : 0;
}

static int RemoveKeyboard(struct Tool* tool) {
  if (tool->keyboardCount == 0) return -1;
  struct Keyboard* gone = &tool->keyboards[--tool->keyboardCount];
  zwp_virtual_keyboard_v1_destroy(gone->device);
  xkb_keymap_unref(gone->keymap);
  return wl_display_roundtrip(tool->display) < 0 ? -1 : 0;
}

int main(void) {
  struct Tool tool = {0};
  tool.display = wl_display_connect(NULL);
  if (tool.display == NULL) {
    fprintf(stderr, "wayland_keys: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(tool.display);
  wl_registry_add_listener(registry, &kRegistryListener, &tool);
  wl_display_roundtrip(tool.display);
  if (tool.seat == NULL || tool.manager == NULL) {
    fprintf(stderr, "wayland_keys: the compositor offers no seat or no virtual keyboards\n");
    return 1;
  }
  tool.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (tool.context == NULL || AddKeyboard(&tool, "us") != 0) {
    fprintf(stderr, "wayland_keys: cannot make the keyboard\n");
    return 1;
  }
  printf("ready\n");
  fflush(stdout);

  char line[256];
  while (fgets(line, sizeof line, stdin) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    int result = -1;
    if (strncmp(line, "key ", 4) == 0) {
      result = TypeKey(&tool, line + 4);
    } else if (strcmp(line, "add") == 0) {
      result = AddKeyboard(&tool, "us");
    } else if (strncmp(line, "add ", 4) == 0) {
      result = AddKeyboard(&tool, line + 4);
    } else if (strcmp(line, "remove") == 0) {
      result = RemoveKeyboard(&tool);
    }
    if (result == 0) {
      printf("ok\n");
    } else {
      printf("error: %s\n", line);
    }
    fflush(stdout);
    if (wl_display_get_error(tool.display) != 0) break;
  }

  while (tool.keyboardCount > 0) RemoveKeyboard(&tool);
  xkb_context_unref(tool.context);
  zwp_virtual_keyboard_manager_v1_destroy(tool.manager);
  wl_seat_destroy(tool.seat);
  wl_registry_destroy(registry);
  wl_display_disconnect(tool.display);
  return 0;
}
