// Reads the whole screen of another process that runs on Qt's headless VNC
// platform (QT_QPA_PLATFORM=vnc:port=N): the least of the remote
// framebuffer protocol, raw pixels only.
#pragma once

#include <optional>

#include "tests/support/qr_decode.h"

namespace phonetest {

// Port that no one listens on just now.
int FreePort();

// Connects to 127.0.0.1:port and returns the screen in grey; nothing when
// no server answers or the exchange fails.
std::optional<testsupport::GreyImage> GrabVncScreen(int port);

}  // namespace phonetest
