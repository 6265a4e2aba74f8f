// Moves and clicks a virtual pointer on the compositor WAYLAND_DISPLAY
// names, as a user's mouse would, for the tests:
//   quorvels_test_pointer move DX DY | click ...
// Exit status 0 when every action was sent, 2 when the compositor cannot be
// reached or offers no virtual pointers.
#include <linux/input-event-codes.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wayland-client.h>

#include "wlr-virtual-pointer-client.h"

namespace {

zwlr_virtual_pointer_manager_v1* sManager = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    // Runs once for each global the compositor announces; sManager stays null when none of them
    // has this interface.
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        sManager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void GlobalRemove(void*, wl_registry*, uint32_t)
{
}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

// The protocol carries 32-bit millisecond stamps, so the value wraps after about 49.7 days; only
// differences between stamps mean anything.
uint32_t Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

}  // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "quorvels_test_pointer: no compositor\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, nullptr);
    // The announcements arrive during this roundtrip, so sManager can be tested right after it.
    wl_display_roundtrip(display);
    if (sManager == nullptr) {
        std::fprintf(stderr, "quorvels_test_pointer: no virtual pointer manager\n");
        return 2;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(sManager, nullptr);
    wl_display_roundtrip(display);
    // Clients see the seat gain a pointer and bind it before anything moves.
    usleep(300 * 1000);
    int status = 0;
    for (int i = 1; i < argc; i++) {
        const std::string action = argv[i];
        // A move without both numbers after it fails this test and ends up as a bad action: "move
        // 5" exits with 2, though actions before it have already been sent.
        if (action == "move" && i + 2 < argc) {
            double dx = std::atof(argv[i + 1]), dy = std::atof(argv[i + 2]);
            // Steps over DX and DY; the loop's own increment then reaches the next action.
            i += 2;
            zwlr_virtual_pointer_v1_motion(pointer, Milliseconds(), wl_fixed_from_double(dx),
                                           wl_fixed_from_double(dy));
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (action == "click") {
            // Press and release each get a frame of their own, so that clients see two separate
            // events, as from a real button.
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, Milliseconds(), BTN_LEFT,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            std::fprintf(stderr, "quorvels_test_pointer: bad action '%s'\n", argv[i]);
            status = 2;
            break;
        }
        // Waits until the compositor has handled the action, then leaves a short gap before the
        // next one.
        wl_display_roundtrip(display);
        usleep(50 * 1000);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(sManager);
    wl_registry_destroy(registry);
    // Disconnecting does not wait for queued requests, so this roundtrip makes sure that the
    // destroy requests above are handled first.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
