// The setup's video step.
#pragma once

namespace quern {

// Sets the mode that the header's vid_mode asks for, or that the user picks, and describes the screen in the zero page.
void configure_video();

}  // namespace quern
