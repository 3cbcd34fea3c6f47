#include "setup/video/configure.h"

#include "setup/format.h"
#include "setup/heap.h"
#include "setup/video/menu.h"
#include "setup/video/modes.h"
#include "setup/video/screen_backup.h"
#include "setup/video/text_screen.h"
#include "setup/zero_page.h"

namespace quern {
namespace {

// Returns the request that succeeded in the end.
u16 set_mode_or_ask(u16 request) {
    if (request == VID_MODE_ASK) request = ask_for_video_mode();
    while (video_set_mode(request) != 0) {
        setup_printf("Undefined video mode number: %x\n", request);
        request = ask_for_video_mode();
    }
    return request;
}

}  // namespace

void configure_video() {
    reset_heap();
    store_text_mode();
    save_screen();
    video_probe_drivers(detection::at_once);
    setup_zero_page.hdr.vid_mode = set_mode_or_ask(setup_zero_page.hdr.vid_mode);

    if (graphic_mode_flag) return;
    store_text_mode();
    if (restore_screen_flag) restore_screen();
}

}  // namespace quern
