// A few MacBook Pro models need their firmware told of an OS vendor and version that it knows.
#pragma once

namespace quern {

void apple_set_os_quirk();

}  // namespace quern
